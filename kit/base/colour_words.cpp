/*
 * Folds a description into one attribute byte in a single pass, where blink is bit 7, background
 * bits 4 to 6, intensity bit 3 and foreground bits 0 to 2, and a word that is not found leaves the
 * byte alone.
 */
#include "kit/base/colour_words.h"

#include "kit/base/word_table.h"

std::uint8_t colour_from_words(std::string_view words,
                               const ColourReading &reading) {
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
        const ColourWord *cw = word_find(word.substr(0, reading.word_kept),
                                         colour_words, reading.host_words);
        if (cw == nullptr) continue;
        if (cw->value == ColourWord::bright) {
            attr |= 0x08;
        } else if (cw->value == ColourWord::flashing) {
            attr |= 0x80;
        } else if (!foreground_taken) {
            attr = (attr & ~0x07u) | static_cast<unsigned>(cw->value);
            foreground_taken = true;
        } else {
            // Clearing the old bits first lets a third colour replace the second. "Yellow on blue"
            // takes attr from 0x07 to 0x06, then 0x16.
            attr = (attr & ~0x70u) | (static_cast<unsigned>(cw->value) << 4);
        }
    }
    return static_cast<std::uint8_t>(attr);
}
