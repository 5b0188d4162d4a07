// ANSI escape codes, as the local console and the caller's encoder build
// them. PC attributes are a foreground in bits 0-2, bright in bit 3, a
// background in bits 4-6 and blink in bit 7.
#pragma once

#include <cstdint>
#include <string>

// SGR sequence for a PC attribute, from any state (it starts with a reset).
// The caller style is the BBS one (bold for bright, blink for flashing); the
// console style uses the bright colours.
enum class SgrStyle { caller, console };
std::string sgr_for_attr(std::uint8_t attr, SgrStyle style);

// The shortest caller-style SGR that takes a terminal showing attribute
// `from` (-1: not known) to `to`: only the parts that change, unless bright
// or blink must go off, which only a reset (0) does on ANSI.SYS. A reset
// names both colours after it, as the terminal's own need not be grey on
// black. Empty when nothing changes.
std::string sgr_change(int from, std::uint8_t to);

// Cursor position, row and column from 1: "ESC[r;cH" in full.
std::string ansi_cursor(int row, int column);
// The same in its shortest form: ESC[H for the home, ESC[rH for column 1.
std::string ansi_cursor_short(int row, int column);
// A relative move by n (n >= 1): final 'A' up, 'B' down, 'C' right, 'D' left;
// the count is left out for 1.
std::string ansi_move(char final, int n);
