// The value forms of the configuration file and the custom drop file: its
// numbers, hexadecimal numbers, yes/no, times, and text cut to a setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Everything before the first decimal digit is skipped (so no value is
// negative), then digits up to the first other character; none gives 0.
// Wraps at 32 bits; a narrower setting takes the low bits.
std::uint32_t config_number(std::string_view value);

// Everything that is neither a decimal digit nor A-F is skipped, then a
// hexadecimal number ("0x" accepted). Sets `found` when a digit was read.
std::uint32_t config_hex(std::string_view value, bool *found = nullptr);

// True when the first non-blank character is 1, Y, T or G (either case).
bool config_yes(std::string_view value);

// A time: blanks skipped, then up to three decimal numbers, each followed
// by an optional ":", "." or ",". `used` is how many characters it took,
// `count` how many numbers it found.
struct ConfigTime {
    std::uint32_t part[3] = {0, 0, 0};
    int count = 0;
    std::size_t used = 0;
    // Minutes after midnight: the first number x 60 + the second.
    std::uint32_t minutes_of_day() const { return part[0] * 60u + part[1]; }
};
ConfigTime config_time(std::string_view value);

bool config_blank(char c); // space or tab

// Copies at most size - 1 characters of text into dst and terminates it.
void config_copy(char *dst, std::size_t size, std::string_view text);
