// What the caller's terminal is sent: text as written, and colour, clear and
// cursor codes in the terminal's language (ANSI, AVATAR, or none for plain
// text). Output gathers here and goes out in one write per wait. The door's
// bytes come as the screen writer (screen_writer.h) has read them:
// characters, the line controls it follows, and bytes whose effect it does
// not.
//
// The encoder keeps a model of the caller's screen and sends only what the
// terminal lacks: a colour when the next character needs it, a cursor move
// when the next character is not where the terminal's cursor is (as the
// shortest code or run of bytes that gets it there), and blanks only where
// the screen does not already show them; likewise a character written over
// the same character in the same colour (a row drawn again) is not sent.
// A run of blanks over cells known to be blank in the same colour becomes
// part of the next move. Where the model
// cannot be sure (a scroll, a control byte it does not follow, a position
// off its screen) it forgets, and bytes go out as written until the next
// clear or cursor position.
//
// What the door draws from a clear is kept on a canvas until the bytes are
// taken (or the next clear, or something the model cannot follow), then
// painted a colour at a time, in the order the colours first came, each top
// to bottom: a caller on a slow line sees the frame and labels, then the
// values, and each colour is named once. Drawing on a screen already sent
// (a row drawn again, a live update, an echo) goes as it comes.
//
// The model is CP437, one byte per cell, whatever the caller's character
// set. For a UTF-8 terminal each character is translated as it goes out,
// never a code; and the control bytes the local console shows as glyphs
// (all but bell, backspace, tab, line feed and carriage return) are sent as
// those glyphs, one cell each, so the caller sees what the sysop sees.
#pragma once

#include "kit/doorkit.h"
#include "kit/screen/ansi_codes.h"
#include "kit/screen/caller_canvas.h"
#include "kit/screen/caller_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

// The codes one display mode sends the caller's terminal, the encoder's only
// knowledge of ANSI, AVATAR or plain text. Rows and columns count from 1,
// moves by n >= 1.
struct DisplayCodes {
    // Colour and cursor codes at all. Without them (plain text) the encoder
    // keeps no model of the screen and text goes out as written; colours
    // and cursor positions are dropped.
    bool has_codes;
    // Whether the terminal may be sent UTF-8 (AVATAR ones take CP437 only).
    bool takes_utf8;
    // From a terminal showing attribute `from` (-1: not known) to `to`.
    std::string (*colour)(int from, std::uint8_t to);
    // The terminal's own colours (grey on black) from any colour.
    std::string_view default_colour;
    // Clears the screen (a form feed in plain text). clear_attr is the
    // attribute the clear leaves; -1 when the terminal clears in the one in
    // force, so the door's background is put in first. clear_homes: the
    // clear is known to put the cursor home on every terminal of the mode.
    std::string_view clear;
    int clear_attr;
    bool clear_homes;
    // The cursor to a cell of the screen the encoder models, shortest form.
    std::string (*position)(int row, int column);
    // The cursor to a place off that screen, as the door asked for it.
    std::string (*far_position)(int row, int column);
    std::string (*up)(int n);
    std::string (*down)(int n);
    std::string (*left)(int n);
    std::string (*right)(int n);
    // ch n times along a row (n up to max_repeat); null when the mode has no
    // such code. A run shorter than min_repeat goes out byte by byte.
    std::string (*repeat)(std::uint8_t ch, int n);
    int min_repeat;
    int max_repeat;
};

// The table of a display mode.
const DisplayCodes &display_codes(ODDisplay display);

class CallerEncoder {
  public:
    void set_display(ODDisplay display);
    ODDisplay display() const { return display_; }
    // CP437 (bytes as written) or UTF-8; AVATAR terminals take CP437 only.
    void set_charset(ODCharset charset) { charset_ = charset; }
    bool utf8() const {
        return charset_ == ODCharset::utf8 && codes_->takes_utf8;
    }
    // The caller's screen length; 0 or less when not known (24 rows).
    void set_rows(int rows);

    // A byte the terminal shows as a character: printable, or in UTF-8 a
    // control byte with a glyph.
    bool shows(std::uint8_t b) const;
    // Characters from the door's cursor on, in the door's colour; a byte
    // among them that the terminal does not show goes as unfollowed() has
    // it.
    void print(std::string_view chars);
    void bell();
    void carriage_return() { line_control('\r'); }
    void line_feed() { line_control('\n'); }
    void backspace() { line_control('\b'); }
    // A byte at the start of `rest` whose effect the model does not follow
    // (a tab, an escape, a form feed...) goes out as written, and with it,
    // but to a UTF-8 terminal, the rest (an escape sequence stays whole):
    // returns how many bytes were taken. The model forgets the screen.
    std::size_t unfollowed(std::string_view rest);
    void colour(std::uint8_t attr);
    void clear_screen();
    void cursor(int row, int column);
    // The terminal's own colours back (ESC[0m; grey on black on AVATAR),
    // for the door's last bytes: what the board or the caller's client
    // prints after the door must not show in the door's last colour.
    void default_colour();

    // Bytes gathered so far; the cursor may not be in place yet, and a
    // screen drawn since a clear is not painted yet.
    const std::string &pending() const { return out_; }
    // Paints what the door has drawn since a clear, puts the terminal's
    // cursor where the door's is and hands over the bytes.
    std::string drain();

    const CallerScreen &screen() const { return term_; }

  private:
    // Where the door's cursor is: where every byte written so far, sent as
    // written, would have left the terminal's.
    struct Spot {
        int row = 1, column = 1;
        bool wrap_pending = false; // in column 80, after a character there
    };

    // A carriage return, line feed or backspace.
    void line_control(char b);
    // The door's character at its cursor, kept on the canvas; false when
    // it cannot be (it would scroll the terminal, or the door has named no
    // colour): the canvas is painted and the character goes out as it
    // comes.
    bool gather(std::uint8_t b);
    // The canvas painted colour by colour, then closed.
    void paint();
    void paint_run(int row, int column, const std::string &run);
    // print()'s steps for one character or a run of it: passed over when
    // the terminal shows it there already; else the move chosen
    // (place_cursor), the colour change chosen (place_colour) and the text
    // put (put_text).
    std::size_t put(std::string_view chars, std::size_t i);
    bool already_shown(std::uint8_t b) const;
    int run_length(std::string_view chars, std::size_t i) const;
    void put_text(std::uint8_t b, int run);
    void advance();
    void settle_wrap();
    void place_cursor(bool for_print);
    std::string move_code(int row, int column) const;
    std::string across(int row, int from, int to) const;
    void place_colour(bool blank);
    // From here bytes go out as written: where the terminal's cursor is and
    // what its cells show is no longer known.
    void send_as_written();
    // Appends one of the door's characters in the caller's character set.
    void emit(std::string &to, std::uint8_t ch) const;

    ODDisplay display_ = ODDisplay::ansi;
    const DisplayCodes *codes_ = &display_codes(ODDisplay::ansi);
    ODCharset charset_ = ODCharset::cp437;
    std::string out_;
    CallerScreen term_;
    int attr_ = -1; // the door's colour; -1 before it sets one
    // Bytes go out as written; the door's cursor is wherever the terminal's
    // is, and neither is known. Otherwise want_ is where the door's cursor
    // is, and the terminal's is put there before the next character.
    bool as_written_ = true;
    Spot want_;

    // What the door has drawn since the last clear and the terminal has not
    // been sent yet: open from a clear until the bytes are taken, the next
    // clear, or something the model cannot follow.
    CallerCanvas canvas_;
};
