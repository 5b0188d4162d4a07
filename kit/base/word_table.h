// The kit's word tables that a host program may rename entry by entry
// (od_control's config_keywords, config_line_words and config_colour_words):
// a row of the kit's table is {word, ...}, and the host's entry of the same
// index, when not empty, stands in for the row's word. Words compare
// without regard to the case of a-z.
#pragma once

#include "dos/ascii.h"
#include "dos/slot.h"

#include <cstddef>
#include <cstring>
#include <string_view>

// The row whose word (the host's, else the kit's) is `word`; null when
// none is. `host` null: the kit's words alone.
template <class Row, std::size_t N, std::size_t Size>
const Row *word_find(std::string_view word, const Row (&rows)[N],
                     const char (*host)[N][Size]) {
    for (std::size_t w = 0; w < N; ++w) {
        std::string_view entry = rows[w].word;
        if (host && (*host)[w][0])
            entry = std::string_view((*host)[w], strnlen((*host)[w], Size));
        if (ascii_same(word, entry)) return &rows[w];
    }
    return nullptr;
}

// The host's entries left empty, filled with the kit's own words.
template <class Row, std::size_t N, std::size_t Size>
void word_fill(const Row (&rows)[N], char (&host)[N][Size]) {
    for (std::size_t w = 0; w < N; ++w)
        if (!host[w][0])
            copy_slot(host[w], Size, rows[w].word.data(), rows[w].word.size());
}
