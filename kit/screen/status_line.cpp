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

// CP437's "»", in the last column of a field that was cut.
constexpr char cut_mark = static_cast<char>(0xAF);

// The left part of a caller row: a name and, where there is one, a
// location, with the columns where each starts and the name ends.
struct LeftPart {
    std::string text;
    std::size_t name_at = 0, name_end = 0;
    std::size_t place = std::string::npos; // the location
};

// One name or place alone, filling its own field.
LeftPart alone(std::string text) {
    std::size_t end = text.size();
    return {std::move(text), 0, end};
}

// `lead` (the node), the name, and `before` and the location when there
// is one.
LeftPart name_and_place(std::string lead, const std::string &name,
                        const char *before, const std::string &location) {
    LeftPart p{std::move(lead)};
    p.name_at = p.text.size();
    p.text += name;
    p.name_end = p.text.size();
    if (!location.empty()) {
        p.text += before;
        p.place = p.text.size();
        p.text += location;
    }
    return p;
}

// The left part to n columns. What does not fit ends at the last whole
// word that does and is marked as cut, so "Lantern Sector" beside the
// figures never reads as a shorter place; a first word too long for the
// room left to its field is cut in it, so some of each field still shows,
// and a location with no room at all goes with what leads up to it.
std::string fit_words(LeftPart p, std::size_t n) {
    std::string &s = p.text;
    if (s.size() <= n) return fit(std::move(s), n);
    if (n == 0) return {};
    std::size_t keep = n - 1;
    bool in_place = p.place != std::string::npos && keep > p.place;
    if (!in_place && keep > p.name_end) keep = p.name_end;
    std::size_t field = in_place ? p.place : p.name_at;
    bool in_word = keep > 0 && s[keep] != ' ' && s[keep - 1] != ' ';
    std::size_t blank = keep > 0 ? s.rfind(' ', keep - 1) : std::string::npos;
    if (in_word && blank != std::string::npos && blank > field) keep = blank;
    s.resize(keep);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    s += cut_mark;
    return fit(std::move(s), n);
}

// Left part cut to what the right part leaves, right part flush right.
std::string left_right(LeftPart left, const std::string &right) {
    if (right.size() >= width) return fit(right, width);
    return fit_words(std::move(left), width - right.size()) + right;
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
    case ODStatusStyle::remoteaccess:
        // Fixed columns, as RemoteAccess's sysop line lays them out.
        return fit(" " + fit_words(alone(i.user_name), 20) + " " +
                       fit_words(alone(i.location), 12) +
                       format(" Lvl:%-5d Nd:%-3d %-10.10s %-6s Left:%4d",
                              i.security, i.node, i.line.c_str(),
                              short_mode(i).c_str(), i.minutes_left),
                   width);
    case ODStatusStyle::wildcat: {
        LeftPart left = name_and_place(format(" Node %d: ", i.node),
                                       i.user_name, " (", i.location);
        if (left.place != std::string::npos) left.text += ")";
        return left_right(left,
                          format("%s %s  Sec %d  %d min left ", i.line.c_str(),
                                 mode(i).c_str(), i.security, i.minutes_left));
    }
    case ODStatusStyle::pcboard:
        return left_right(name_and_place(format(" (%d) ", i.node),
                                         ascii_upper(i.user_name), " - ",
                                         ascii_upper(i.location)),
                          format("SEC(%d) %s %s  TIME(%d) ", i.security,
                                 ascii_upper(i.line).c_str(),
                                 ascii_upper(mode(i)).c_str(), i.minutes_left));
    case ODStatusStyle::standard:
        break;
    }
    return left_right(name_and_place(" ", i.user_name, " of ", i.location),
                      format(" Sec %d  Node %d  %s %s  Time left: %4d min",
                             i.security, i.node, i.line.c_str(),
                             mode(i).c_str(), i.minutes_left));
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
