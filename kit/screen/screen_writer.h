// The one way the door's output reaches its screens. The door's bytes are
// read here once into operations (a run of characters, a bell, a
// backspace, a tab, a line feed, a carriage return, a byte whose effect is
// not followed), and each operation, like each colour, cursor position and
// clear, goes to every terminal that shows it: the door's screen model
// (TextScreen, which the local console draws frame by frame) and the
// caller's encoder (CallerEncoder, which keeps its own model of the
// caller's terminal and sends it what it lacks). Nothing else edits either.
//
// Where the two differ, they differ here:
// - the status line: rows 24 and 25 are the console's alone;
// - a tab: the console moves to its next stop of eight; the caller's
//   terminal is sent the tab as written, its stops its own;
// - a control byte with no glyph on the caller's terminal (an escape, a
//   form feed... to a CP437 one): the console shows each byte as its
//   glyph; the caller is sent it and the rest of the write as written, so
//   an escape sequence the door writes stays whole;
// - the screen's height: the console's window scrolls at row 23, the
//   caller's terminal at its own last row;
// - plain text: the caller's terminal is sent the text alone (a form feed
//   for a clear, no colour and no cursor move); the console shows the
//   colours it is given;
// - the door's last bytes put the caller's terminal back in its own
//   colours; the console is given back by its own restore.
#pragma once

#include "kit/doorkit.h"
#include "kit/screen/caller_encoder.h"
#include "kit/screen/text_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

class ScreenWriter {
  public:
    // Both screens start afresh: the door's window blank, and nothing
    // known of the caller's terminal, `rows` high (0 or less: 24).
    void start(ODDisplay display, int rows);
    void set_display(ODDisplay display) { caller_.set_display(display); }
    void set_charset(ODCharset charset) { caller_.set_charset(charset); }
    ODDisplay display() const { return caller_.display(); }

    void text(std::string_view bytes);
    void colour(std::uint8_t attr);
    void cursor(int row, int column);
    void clear();
    // The caller's terminal back in its own colours (the door's last bytes).
    void default_colour() { caller_.default_colour(); }
    // Status row 24 or 25, on the console.
    void status_row(int row, std::string_view text, std::uint8_t attr) {
        screen_.put_status_row(row, text, attr);
    }
    // Both screens back to `saved`: the door's model as it was, and the
    // caller's terminal drawn again from it (after a clear when `may_clear`).
    void put_back(const TextScreen &saved, bool may_clear);

    const TextScreen &screen() const { return screen_; }
    const CallerEncoder &caller() const { return caller_; }
    // True once since the last call when the door rang the bell.
    bool take_bell() { return screen_.take_bell(); }
    // The caller's bytes gathered so far, and the hand-over of them (the
    // cursor put where the door's is).
    const std::string &caller_pending() const { return caller_.pending(); }
    std::string drain_caller() { return caller_.drain(); }

  private:
    TextScreen screen_;
    CallerEncoder caller_;
};
