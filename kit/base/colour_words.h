// Colour descriptions made of words ("bright yellow", "white on blue"), as
// used between backquotes in od_printf text and in the configuration file.
#pragma once

#include "kit/doorkit.h"

#include <cstdint>
#include <string_view>

// The colour words, in the order of od_control.config_colour_words. A
// value of 0 to 7 is a PC colour number; the others set a bit.
struct ColourWord {
    enum : int { bright = -1, flashing = -2 };
    std::string_view word;
    int value;
};
inline constexpr ColourWord colour_words[] = {
    {"BLACK", 0},
    {"BLUE", 1},
    {"GREEN", 2},
    {"CYAN", 3},
    {"RED", 4},
    {"MAGENTA", 5},
    {"YELLOW", 6},
    {"WHITE", 7},
    {"BROWN", 6},
    {"GREY", 7},
    {"BRIGHT", ColourWord::bright},
    {"FLASHING", ColourWord::flashing},
};

// How a description's words are looked up.
struct ColourReading {
    // The host's own colour words (od_control.config_colour_words); null:
    // the kit's words alone.
    const decltype(ODControl::config_colour_words) *host_words = nullptr;
    // A longer word is cut to this many characters before it is looked up.
    std::size_t word_kept = std::string_view::npos;
};

// Attribute for a description, starting from grey on black (7): the first
// colour word sets the foreground, later ones the background, BRIGHT adds
// intensity, FLASHING blink; other words ("ON") are skipped. Words are
// separated by spaces and tabs.
std::uint8_t colour_from_words(std::string_view words,
                               const ColourReading &reading = {});
