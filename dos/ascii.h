// ASCII letters compared without regard to case, as DOS compares file names
// and as the kit reads its words (option words, keywords, drop-file names
// and lines, colour words). Only a-z and A-Z fold; every other byte, those
// above 127 included, stands for itself whatever the locale says.
#pragma once

#include <string>
#include <string_view>

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with a-z made A-Z.
inline std::string ascii_upper(std::string s) {
    for (char &c : s)
        c = ascii_upper(c);
    return s;
}

// The same letters, either case: a word of another length is passed over
// without a look at its letters.
constexpr bool ascii_same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

constexpr bool ascii_starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           ascii_same(s.substr(0, prefix.size()), prefix);
}
