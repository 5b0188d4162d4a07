// What the caller's terminal is sent: text as written, and colour, clear and
// cursor codes in the terminal's language (ANSI, AVATAR, or none for plain
// text). Output gathers here and goes out in one write per wait.
//
// The encoder keeps a model of the caller's screen and sends only what the
// terminal lacks: a colour when the next character needs it, a cursor move
// when the next character is not where the terminal's cursor is (as the
// shortest code or run of bytes that gets it there), and blanks only where
// the screen does not already show them. A run of blanks over cells known to
// be blank in the same colour becomes part of the next move. Where the model
// cannot be sure (a scroll, a control byte it does not follow, a position
// off its screen) it forgets, and bytes go out as written until the next
// clear or cursor position.
//
// The model is CP437, one byte per cell, whatever the caller's character
// set. For a UTF-8 terminal each character is translated as it goes out,
// never a code; and the control bytes the local console shows as glyphs
// (all but bell, backspace, tab, line feed and carriage return) are sent as
// those glyphs, one cell each, so the caller sees what the sysop sees.
#pragma once

#include "kit/doorkit.h"
#include "kit/screen/ansi_codes.h"
#include "kit/screen/caller_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

class CallerEncoder {
  public:
    void set_display(ODDisplay display) { display_ = display; }
    ODDisplay display() const { return display_; }
    // CP437 (bytes as written) or UTF-8; AVATAR terminals take CP437 only.
    void set_charset(ODCharset charset) { charset_ = charset; }
    bool utf8() const {
        return charset_ == ODCharset::utf8 && display_ != ODDisplay::avatar;
    }
    // The caller's screen length; 0 or less when not known (24 rows).
    void set_rows(int rows);

    void text(std::string_view bytes);
    void colour(std::uint8_t attr);
    void clear_screen();
    void cursor(int row, int column);
    // The terminal's own colours back (ESC[0m; grey on black on AVATAR),
    // for the door's last bytes: what the board or the caller's client
    // prints after the door must not show in the door's last colour.
    void default_colour();

    // Bytes gathered so far; the cursor may not be in place yet.
    const std::string &pending() const { return out_; }
    // Puts the terminal's cursor where the door's is and hands over the
    // bytes.
    std::string take();

    const CallerScreen &screen() const { return term_; }

  private:
    // Where the door's cursor is: where every byte written so far, sent as
    // written, would have left the terminal's.
    struct Spot {
        int row = 1, column = 1;
        bool wrap_pending = false; // in column 80, after a character there
    };

    std::size_t put(std::string_view bytes, std::size_t i);
    void advance();
    void settle_wrap();
    void place_cursor(bool for_print);
    std::string move_code(int row, int column) const;
    std::string across(int row, int from, int to) const;
    void place_colour(bool blank);
    void go_direct();
    // Appends one of the door's characters in the caller's character set.
    void emit(std::string &to, std::uint8_t ch) const;
    // A byte the terminal is to show as a character: printable, or in
    // UTF-8 a control byte with a glyph.
    bool shown(std::uint8_t b) const;

    ODDisplay display_ = ODDisplay::ansi;
    ODCharset charset_ = ODCharset::cp437;
    std::string out_;
    CallerScreen term_;
    int attr_ = -1; // the door's colour; -1 before it sets one
    // Bytes go out as written; the door's cursor is wherever the terminal's
    // is, and neither is known.
    bool direct_ = true;
    Spot want_;
};
