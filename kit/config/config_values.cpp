/*
 * Reads numbers, yes/no answers and times out of a keyword's value. The readers report no errors:
 * unusable text gives 0, false or a time without parts, and config_time also tells where it
 * stopped, so a second time can be read from there.
 */
#include "kit/config/config_values.h"

#include "dos/slot.h"

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_digit(char c) {
    if (digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool config_blank(char c) {
    return c == ' ' || c == '\t';
}

// Skips to the first digit and stops after the last one in a row: "COM2" gives 2, "-5" gives 5,
// "38,400" gives 38. Too large a number wraps at 32 bits.
std::uint32_t config_number(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size() && !digit(value[i]))
        ++i;
    std::uint32_t n = 0;
    for (; i < value.size() && digit(value[i]); ++i)
        n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
    return n;
}

std::uint32_t config_hex(std::string_view value, bool *found) {
    std::size_t i = 0;
    while (i < value.size() && hex_digit(value[i]) < 0)
        ++i;
    // Without this step "0x3F8" would stop at the x and give 0; with it the result is 1016.
    if (i + 2 < value.size() && value[i] == '0' &&
        (value[i + 1] == 'x' || value[i + 1] == 'X') &&
        hex_digit(value[i + 2]) >= 0)
        i += 2;
    std::uint32_t n = 0;
    bool any = false;
    for (int d; i < value.size() && (d = hex_digit(value[i])) >= 0; ++i) {
        n = n * 16u + static_cast<std::uint32_t>(d);
        any = true;
    }
    // Tells a written 0 from a value with no hexadecimal digit.
    if (found) *found = any;
    return n;
}

bool config_yes(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size() && config_blank(value[i]))
        ++i;
    // From here the first character that is not blank decides alone.
    if (i == value.size()) return false;
    switch (value[i]) {
    case '1':
    case 'Y':
    case 'y':
    case 'T':
    case 't':
    case 'G':
    case 'g':
        return true;
    default:
        return false;
    }
}

ConfigTime config_time(std::string_view value) {
    ConfigTime t;
    std::size_t i = 0;
    while (i < value.size() && config_blank(value[i]))
        ++i;
    while (t.count < 3 && i < value.size() && digit(value[i])) {
        std::uint32_t n = 0;
        for (; i < value.size() && digit(value[i]); ++i)
            n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
        t.part[t.count++] = n;
        // One separator is passed over even when no digit follows it; a blank ends the time.
        if (i < value.size() &&
            (value[i] == ':' || value[i] == '.' || value[i] == ','))
            ++i;
    }
    t.used = i;
    return t;
}

void config_copy(char *dst, std::size_t size, std::string_view text) {
    copy_slot(dst, size, text.data(), text.size());
}
