// The remote caller's keys: the bytes from the line (the Connection has
// already taken out its own transport codes, telnet's for one) become keys
// for the door. The caller's terminal sends its cursor keys as ANSI escape
// sequences; the door gets them as the WordStar control keys BBS software
// has always taken for arrows:
//
//     Up  ESC[A  ^E (5)      Down  ESC[B  ^X (24)
//     Right ESC[C ^D (4)     Left  ESC[D  ^S (19)
//
// (ESC O A to D, and the forms with modifiers such as ESC[1;5A, too). Every
// other escape sequence (function keys, Home, status reports) is dropped
// whole, so no stray "[A" reaches the door. An ESC followed by anything else
// is the Escape key and then that key. Backspace comes as 8 or 127, as the
// terminal sends it. None of these is ever a sysop hot key: this pipeline
// has no hot keys at all. From a UTF-8 terminal the bytes are read as UTF-8
// first (caller_utf8.h): the door gets CP437.
#pragma once

#include "kit/keys/caller_utf8.h"
#include "kit/keys/enter_key.h"

#include <cstdint>
#include <string>
#include <string_view>

class CallerKeys {
  public:
    // How long a lone ESC waits for the rest of a sequence: longer than on
    // the console, as the line may split what the terminal sent at once.
    static constexpr int escape_wait_ms = 150;

    static constexpr char up = 5, down = 24, right = 4, left = 19;

    // The terminal sends UTF-8 (false: CP437, bytes as they come).
    void set_utf8(bool on) { utf8_ = on; }

    void feed(std::string_view bytes, std::string &keys);
    // No more of a sequence came: a lone ESC is the Escape key.
    void timeout(std::string &keys);
    bool waiting() const { return state_ != State::ground; }

  private:
    enum class State { ground, escape, csi, ss3 };
    void key(char c, std::string &keys);
    void ground(char c, std::string &keys);

    bool utf8_ = false;
    CallerUtf8 decoder_;

    State state_ = State::ground;
    int sequence_length_ = 0;
    EnterState enter_;
};
