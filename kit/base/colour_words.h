// Colour descriptions made of words ("bright yellow", "white on blue"), as
// used between backquotes in od_printf text and in kit settings.
#pragma once

#include <cstdint>
#include <string_view>

// Attribute for a description, starting from grey on black (7): the first
// colour word sets the foreground, later ones the background, BRIGHT adds
// intensity, FLASHING blink; other words are skipped.
std::uint8_t colour_from_words(std::string_view words);
