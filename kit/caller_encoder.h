// What the caller's terminal is sent: text as written, and colour, clear and
// cursor codes in the terminal's language (ANSI, AVATAR, or none for plain
// text). It remembers the colour the terminal has, so a colour is sent only
// when it changes. Output gathers here and goes out in one write per wait.
#pragma once

#include "kit/doorkit.h"

#include <cstdint>
#include <string>
#include <string_view>

// SGR sequence for a PC attribute. The caller style is the BBS one (bold for
// bright, blink for flashing); the console style uses the bright colours.
enum class SgrStyle { caller, console };
std::string sgr_for_attr(std::uint8_t attr, SgrStyle style);

class CallerEncoder {
  public:
    void set_display(ODDisplay display) { display_ = display; }
    ODDisplay display() const { return display_; }

    void text(std::string_view bytes) { out_.append(bytes); }
    void colour(std::uint8_t attr);
    void clear_screen();
    void cursor(int row, int column);

    const std::string &pending() const { return out_; }
    std::string take();

  private:
    ODDisplay display_ = ODDisplay::ansi;
    std::string out_;
    int attr_ = -1; // what the terminal shows; -1 unknown
};
