/*
 * Lays out the two sysop rows as plain text without colours, each exactly 80 bytes long. One row
 * is built from the caller's details and the other from the hot-key table, and the style picks the
 * wording of both. The pieces are made by the small helpers and pass at the end through fit or
 * left_right, which settle the width. Nothing is kept between calls.
 */
#include "kit/screen/status_line.h"

#include "dos/ascii.h"
#include "kit/keys/hot_keys.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t width = 80;

// Pads with blanks or cuts, so the result is n bytes either way: with n 12, "Springfield, IL"
// becomes "Springfield,".
std::string fit(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// Left part cut to what the right part leaves, right part flush right.
std::string left_right(const std::string &left, const std::string &right) {
    // A right part of 80 or more takes the whole row. Without this test the unsigned subtraction
    // below would wrap round for a longer one and ask fit for a huge string.
    if (right.size() >= width) return fit(right, width);
    return fit(left, width - right.size()) + right;
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    // Longer output is cut at 127 characters. The user name and location are joined on outside
    // this call, so their length cannot push out the fields made here.
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// The key as a style names it: the Alt letter, or the arrow's name.
std::string key_letter(const HotKeyEntry &e) {
    if (e.alt_letter) return std::string(1, ascii_upper(e.alt_letter));
    return e.key;
}

std::string join_keys(const char *lead, const char *sep,
                      std::string (*token)(const HotKeyEntry &)) {
    std::string row = lead;
    bool first = true;
    // The separator goes before every key but the first. The row is cut at 80 afterwards, so a
    // longer table loses its last keys.
    for (const HotKeyEntry &e : hot_key_table()) {
        if (!first) row += sep;
        row += token(e);
        first = false;
    }
    return fit(row, width);
}

std::string standard_key(const HotKeyEntry &e) {
    return key_letter(e) + "=" + e.legend;
}

// [H]ang up when the legend starts with the letter, else [J]Shell.
std::string remoteaccess_key(const HotKeyEntry &e) {
    std::string k = key_letter(e);
    std::string legend = e.legend;
    // The legend's first letter is dropped because the brackets already show it. A key name of
    // several letters never matches and stands whole before the full legend.
    if (k.size() == 1 && !legend.empty() && ascii_upper(legend[0]) == k[0])
        return "[" + k + "]" + legend.substr(1);
    return "[" + k + "]" + legend;
}

std::string wildcat_key(const HotKeyEntry &e) {
    return key_letter(e) + ":" + e.legend;
}

std::string pcboard_key(const HotKeyEntry &e) {
    return ascii_upper(key_letter(e)) + "-" + ascii_upper(e.legend);
}

// The display mode with the character set after it: "ANSI UTF-8".
std::string mode(const StatusInfo &i) {
    std::string m = i.display;
    if (i.charset) m += std::string(" ") + i.charset;
    return m;
}

// RemoteAccess's fixed columns leave six for the mode: a UTF-8 caller shows
// as "UTF-8" there, and CP437 as the display mode alone.
std::string short_mode(const StatusInfo &i) {
    if (i.charset && std::strcmp(i.charset, "UTF-8") == 0) return i.charset;
    return i.display;
}

} // namespace

ODStatusStyle status_style_named(const char *name) {
    struct Named {
        const char *name;
        ODStatusStyle style;
    };
    static constexpr Named styles[] = {
        {"STANDARD", ODStatusStyle::standard},
        {"REMOTEACCESS", ODStatusStyle::remoteaccess},
        {"WILDCAT", ODStatusStyle::wildcat},
        {"PCBOARD", ODStatusStyle::pcboard},
    };
    for (const Named &s : styles)
        if (ascii_same(name, s.name)) return s.style;
    return ODStatusStyle::standard;
}

std::string status_row_caller(ODStatusStyle style, const StatusInfo &i) {
    switch (style) {
    // Name and location with their blanks take 34 columns and the format 45, 79 in all; fit adds
    // the last blank. The numbers and the mode have minimum widths only, so a wider one moves the
    // rest to the right.
    case ODStatusStyle::remoteaccess:
        // Fixed columns, as RemoteAccess's sysop line lays them out.
        return fit(" " + fit(i.user_name, 20) + " " + fit(i.location, 12) +
                       format(" Lvl:%-5d Nd:%-3d %-10.10s %-6s Left:%4d",
                              i.security, i.node, i.line.c_str(),
                              short_mode(i).c_str(), i.minutes_left),
                   width);
    case ODStatusStyle::wildcat: {
        std::string left = format(" Node %d: ", i.node) + i.user_name;
        if (!i.location.empty()) left += " (" + i.location + ")";
        return left_right(left,
                          format("%s %s  Sec %d  %d min left ", i.line.c_str(),
                                 mode(i).c_str(), i.security, i.minutes_left));
    }
    case ODStatusStyle::pcboard: {
        std::string left = format(" (%d) ", i.node) + ascii_upper(i.user_name);
        if (!i.location.empty()) left += " - " + ascii_upper(i.location);
        return left_right(left,
                          format("SEC(%d) %s %s  TIME(%d) ", i.security,
                                 ascii_upper(i.line).c_str(),
                                 ascii_upper(mode(i)).c_str(), i.minutes_left));
    }
    // Leaves the switch for the layout below, as a value outside the enum would.
    case ODStatusStyle::standard:
        break;
    }
    std::string left = " " + i.user_name;
    if (!i.location.empty()) left += " of " + i.location;
    // With security 50, node 1, "Local", "ANSI" and 45 minutes the right part is 48 long, which
    // leaves 32 for name and location.
    return left_right(
        left, format(" Sec %d  Node %d  %s %s  Time left: %4d min", i.security,
                     i.node, i.line.c_str(), mode(i).c_str(), i.minutes_left));
}

std::string status_row_keys(ODStatusStyle style) {
    switch (style) {
    case ODStatusStyle::remoteaccess:
        return join_keys("Alt ", " ", remoteaccess_key);
    case ODStatusStyle::wildcat:
        return join_keys(" Alt+ ", " ", wildcat_key);
    case ODStatusStyle::pcboard:
        return join_keys(" ALT ", " ", pcboard_key);
    case ODStatusStyle::standard:
        break;
    }
    return join_keys(" Alt: ", " ", standard_key);
}
