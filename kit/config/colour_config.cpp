// Colour descriptions of the configuration file ("bright white on blue"):
// the first colour word is the foreground, every later one the background;
// BRIGHT and FLASHING set their bits, other words ("ON") are skipped.
#include "kit/config/colour_config.h"
#include "kit/config/config_values.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

enum : int { bright = -1, flashing = -2 };

struct ColourWord {
    std::string_view word; // with its length: a word of another length is
                           // passed over without a look at its letters
    int value;
};

constexpr ColourWord colour_words[] = {
    {"BLACK", 0}, {"BLUE", 1},    {"GREEN", 2},       {"CYAN", 3},
    {"RED", 4},   {"MAGENTA", 5}, {"YELLOW", 6},      {"WHITE", 7},
    {"BROWN", 6}, {"GREY", 7},    {"BRIGHT", bright}, {"FLASHING", flashing},
};

constexpr std::size_t word_kept = 39;

} // namespace

std::uint8_t od_color_config(const char *description) {
    unsigned attr = 0x07;
    bool foreground = true;
    const char *p = description;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        if (p == start) break;
        std::string_view word(
            start, std::min<std::size_t>(static_cast<std::size_t>(p - start),
                                         word_kept));
        for (std::size_t w = 0; w < std::size(colour_words); ++w) {
            const char *entry = od_control.config_colour_words[w];
            if (!entry[0]) {
                if (colour_words[w].word.size() != word.size()) continue;
                entry = colour_words[w].word.data();
            }
            if (!config_word_is(word, entry)) continue;
            int value = colour_words[w].value;
            if (value == bright) {
                attr |= 0x08;
            } else if (value == flashing) {
                attr |= 0x80;
            } else if (foreground) {
                attr = (attr & ~0x07u) | static_cast<unsigned>(value);
                foreground = false;
            } else {
                attr = (attr & ~0x70u) | (static_cast<unsigned>(value) << 4);
            }
            break;
        }
    }
    return static_cast<std::uint8_t>(attr);
}

void colour_fill_words(ODControl &ctl) {
    static_assert(std::size(colour_words) ==
                  std::size(ODControl{}.config_colour_words));
    for (std::size_t w = 0; w < std::size(colour_words); ++w)
        if (!ctl.config_colour_words[w][0])
            config_copy(ctl.config_colour_words[w],
                        sizeof ctl.config_colour_words[w],
                        colour_words[w].word);
}
