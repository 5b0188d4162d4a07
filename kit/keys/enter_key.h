// The Enter key as terminals send it: CR, LF, CR LF or CR NUL are each one
// Enter, delivered as CR. Each key source keeps its own state, so a CR from
// one and an LF from the other are two Enters.
#pragma once

class EnterState {
  public:
    // False when c completes an Enter already delivered (the LF or NUL
    // after a CR); otherwise true, with an LF turned into CR.
    bool pass(char &c) {
        bool was_cr = after_cr_;
        after_cr_ = c == '\r';
        if (was_cr && (c == '\n' || c == '\0')) return false;
        if (c == '\n') c = '\r';
        return true;
    }

  private:
    bool after_cr_ = false;
};
