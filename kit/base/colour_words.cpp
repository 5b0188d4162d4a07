#include "kit/base/colour_words.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

struct ColourWord {
    std::string_view word; // upper case
    int colour;            // PC colour number; -1 for a modifier
    std::uint8_t set_bits;
};

constexpr ColourWord colour_words[] = {
    {"BLACK", 0, 0},  {"BLUE", 1, 0},       {"GREEN", 2, 0},
    {"CYAN", 3, 0},   {"RED", 4, 0},        {"MAGENTA", 5, 0},
    {"YELLOW", 6, 0}, {"BROWN", 6, 0},      {"WHITE", 7, 0},
    {"GREY", 7, 0},   {"BRIGHT", -1, 0x08}, {"FLASHING", -1, 0x80},
};

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

} // namespace

std::uint8_t colour_from_words(std::string_view words) {
    unsigned attr = 0x07;
    bool foreground_taken = false;
    std::size_t pos = 0;
    while (pos < words.size()) {
        while (pos < words.size() && (words[pos] == ' ' || words[pos] == '\t'))
            ++pos;
        std::size_t end = pos;
        while (end < words.size() && words[end] != ' ' && words[end] != '\t')
            ++end;
        std::string_view word = words.substr(pos, end - pos);
        pos = end;
        if (word.empty()) continue;
        for (const ColourWord &cw : colour_words) {
            if (!same_word(word, cw.word)) continue;
            if (cw.colour < 0) {
                attr |= cw.set_bits;
            } else if (!foreground_taken) {
                attr = (attr & ~0x07u) | static_cast<unsigned>(cw.colour);
                foreground_taken = true;
            } else {
                attr =
                    (attr & ~0x70u) | (static_cast<unsigned>(cw.colour) << 4);
            }
            break;
        }
    }
    return static_cast<std::uint8_t>(attr);
}
