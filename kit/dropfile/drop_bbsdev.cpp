// BBSDEV.DRP: UTF-8 lines, the caller's screen size, an absolute logoff
// deadline, the caller's character set by name and the way the door is
// reached. Unlike the older files it is meant to be exact, so it is read
// exactly: a line that breaks the format stops the door with a message
// naming the line, and nothing is guessed.
#include "dos/ascii.h"
#include "kit/base/cp437.h"
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Numbered from 1 as the messages count lines; read_fields subtracts 1 to index its vector. The
// order is the file's order, so a new name in the middle would shift every line after it.
enum Line : std::size_t {
    version_line = 1, // MAJOR.MINOR
    comm_line,        // local, stdio, socket; serial kinds
    param_line,       // the socket's descriptor
    alias_line,
    key_line,
    width_line,
    height_line,
    ansi_line,
    rip_line,
    terminal_line,
    deadline_line, // RFC 3339 in UTC; empty: no forced logoff
    charset_line,  // an IANA name
    language_line,
    software_line,
    board_line,
    sysop_line,
    access_line, // a number, sysop or cosysop
    node_line,
    operator_line,
    // The last line's number doubles as the least line count, 19. Further lines are accepted and,
    // apart from the checks in split, ignored.
    lines_of_version_1 = operator_line,
};

// The levels the role words stand for: the highest a one-byte level holds,
// and the one below it.
constexpr int sysop_level = 255;
constexpr int cosysop_level = 254;
constexpr int most_rows = 255; // the most any drop file gives the kit
constexpr int most_minutes = 32767;
constexpr int most_node = 65535;

// Carries a finished message from any depth of the reader up to read_bbsdev, the one place that
// catches it.
struct Failure {
    std::string what;
};

// Being noreturn lets yes_no end on a call to it without a return value, and lets callers use a
// value right after its check.
[[noreturn]] void fail(std::size_t line, const std::string &what) {
    throw Failure{"line " + std::to_string(line) + ": " + what};
}

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// The length of the UTF-8 sequence at s[i], 0 when it is none (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate,
// a code past U+10FFFF).
std::size_t utf8_length(std::string_view s, std::size_t i, char32_t &code) {
    // Goes through an unsigned byte because char may be signed, and bytes from 0x80 up would then
    // compare as negative.
    auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b = at(i);
    std::size_t n;
    // The range allowed for the next continuation byte. Some lead bytes narrow it for the second
    // byte alone; the loop then widens it again.
    std::uint8_t low = 0x80, high = 0xBF;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        code = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        code = b & 0x0F;
        // Below 0xA0 the code would fit in two bytes, an overlong form.
        if (b == 0xE0) low = 0xA0;
        // Above 0x9F the code would fall among the surrogates, U+D800 to U+DFFF.
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        code = b & 0x07;
        // The same two-sided limit for four bytes: below 0x90 after 0xF0 is overlong, above 0x8F
        // after 0xF4 is past U+10FFFF.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Has to come before the loop, which reads the following bytes without checking the end again.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        std::uint8_t c = at(i + k);
        if (c < low || c > high) return 0;
        low = 0x80;
        high = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (c & 0x3F);
    }
    return n;
}

bool is_utf8(std::string_view s) {
    char32_t code;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8_length(s, i, code);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// A text of the file as the door's CP437; a character CP437 lacks is '?'.
std::string to_cp437(std::string_view s) {
    std::string out;
    char32_t code;
    for (std::size_t i = 0; i < s.size();) {
        // Needs text that has passed is_utf8, as split ensures for every line: a length of 0 would
        // leave i in place and the loop would never end.
        std::size_t n = utf8_length(s, i, code);
        int b = unicode_to_cp437(code);
        out += b >= 0 ? static_cast<char>(b) : '?';
        i += n;
    }
    return out;
}

// The file's lines, each ended by CR LF or LF (the last may have no end),
// checked for the encoding's rules as they are split.
std::vector<std::string_view> split(std::string_view bytes) {
    // The views returned point into `bytes`, which must outlive them. Text that ends in a line
    // feed gives no extra empty line, and empty input gives no lines at all.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        fail(1, "the file starts with a byte-order mark (BBSDEV.DRP is "
                "UTF-8 without one)");
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        // The carriage return is removed only when a line feed followed it, so one at the very end
        // of the file stays in the line and fails the check below.
        if (lf != std::string_view::npos && !line.empty() &&
            line.back() == '\r')
            line.remove_suffix(1);
        std::size_t n = lines.size() + 1;
        if (line.find('\r') != std::string_view::npos)
            fail(n, "a carriage return without a line feed after it");
        if (!is_utf8(line)) fail(n, "bytes that are not UTF-8");
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

// False for an empty text, and signs or blanks count as non-digits, so "+5" and " 5" are refused.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// Digits only, as a number no larger than `most` (larger reads as most+1).
std::int64_t digits_value(std::string_view s, std::int64_t most) {
    std::int64_t v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        // Stopping at the first excess keeps the value from overflowing however many digits
        // follow. With a limit of 32766, "40000" reads as 32767.
        if (v > most) return most + 1;
    }
    return v;
}

std::int64_t number(std::size_t line, std::string_view s, const char *what,
                    std::int64_t lo, std::int64_t hi) {
    // Text that is not a number becomes -1 and one too large becomes hi + 1, so the single range
    // test below catches both. This relies on lo being 0 or more.
    std::int64_t v = all_digits(s) ? digits_value(s, hi) : -1;
    if (v < lo || v > hi)
        fail(line, std::string(what) + " " + quoted(s) +
                       " is not a number from " + std::to_string(lo) + " to " +
                       std::to_string(hi));
    return v;
}

// Takes exactly one capital letter: "y" or "Y " stops the door.
bool yes_no(std::size_t line, std::string_view s, const char *what) {
    if (s == "Y") return true;
    if (s == "N") return false;
    fail(line, std::string(what) + " " + quoted(s) + " is neither Y nor N");
}

// Returns the text without its outer blanks, so a line of blanks counts as empty.
std::string non_empty(std::size_t line, std::string_view s, const char *what) {
    std::string_view t = trim_blanks(s);
    if (t.empty()) fail(line, std::string("no ") + what);
    return std::string(t);
}

// Any minor version passes as long as it is digits: 1.0 and 1.7 are both read. "1.0.1" is refused
// because what follows the first dot is not all digits.
void check_version(std::string_view s) {
    std::size_t dot = s.find('.');
    if (dot == std::string_view::npos || !all_digits(s.substr(0, dot)) ||
        !all_digits(s.substr(dot + 1)))
        fail(version_line,
             "format version " + quoted(s) + " is not MAJOR.MINOR (1.0)");
    std::int64_t major = digits_value(s.substr(0, dot), 1000);
    if (major != 1)
        fail(version_line, "format version " + quoted(s) +
                               (major > 1 ? " is newer than" : " is not") +
                               " the version 1 this door reads");
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day is the last day of its year and needs no special
    // case. January and February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years as well; January of year 0 has become year -1 here and
    // belongs to era -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01. For 1970-01-01 itself: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// YYYY-MM-DDTHH:MM:SS, an optional fraction, then Z: seconds since 1970.
// The T and the Z may be written in lower case, as RFC 3339 allows.
std::optional<double> utc_time(std::string_view s) {
    auto field = [&](std::size_t at, std::size_t n) -> int {
        if (at + n > s.size() || !all_digits(s.substr(at, n))) return -1;
        return static_cast<int>(digits_value(s.substr(at, n), 9999));
    };
    if (s.size() < 20 || s[4] != '-' || s[7] != '-' ||
        (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':' ||
        (s.back() != 'Z' && s.back() != 'z'))
        return std::nullopt;
    int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    std::string_view fraction = s.substr(19, s.size() - 20);
    if (!fraction.empty() &&
        (fraction[0] != '.' || !all_digits(fraction.substr(1))))
        return std::nullopt;
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
    if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    int days_in_month =
        month_days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day > days_in_month) return std::nullopt;
    double t =
        static_cast<double>(days_from_civil(year, static_cast<unsigned>(month),
                                            static_cast<unsigned>(day))) *
            86400.0 +
        hour * 3600.0 + minute * 60.0 + second;
    if (fraction.size() > 1) {
        double scale = 0.1;
        for (char c : fraction.substr(1, 9)) {
            t += (c - '0') * scale;
            scale /= 10;
        }
    }
    return t;
}

// Never answers detect: the file has to name the character set, and read_fields stops on an empty
// result.
std::optional<ODCharset> charset_named(std::string_view name) {
    for (const char *utf8 : {"UTF-8", "csUTF8"})
        if (ascii_same(name, utf8)) return ODCharset::utf8;
    for (const char *cp437 : {"IBM437", "cp437", "437", "csPC8CodePage437"})
        if (ascii_same(name, cp437)) return ODCharset::cp437;
    return std::nullopt;
}

void read_line_kind(std::string_view kind, std::string_view param,
                    DropInfo &info) {
    if (kind.empty()) fail(comm_line, "no communications type");
    if (kind == "local" || kind == "stdio") {
        if (!param.empty())
            fail(param_line, "the parameter " + quoted(param) + " given, but " +
                                 std::string(kind) + " takes none");
        // Neither kind takes a parameter, but they stay apart: stdio is 0 and local is -1.
        info.comm_type = kind == "stdio" ? 0 : -1;
        return;
    }
    if (kind == "socket") {
        if (param.empty()) fail(param_line, "no socket descriptor");
        info.comm_type = 2;
        info.handle =
            number(param_line, param, "socket descriptor", 0, INT32_MAX);
        // Needed beside the number because 0 is itself a valid descriptor here.
        info.handle_given = true;
        return;
    }
    // Known hardware kinds get a message of their own, so they are not reported as unknown words.
    for (const char *hardware : {"serial", "winserial", "uart", "fossil"})
        if (kind == hardware)
            fail(comm_line, "communications type " + quoted(kind) +
                                ": this door has no path for it (it takes "
                                "local, stdio and socket)");
    fail(comm_line, "unknown communications type " + quoted(kind));
}

int minutes_before(double deadline, double now) {
    // Rounds up, so 30 seconds left is 1 minute and 90 seconds is 2. Clamping while still a double
    // keeps a far deadline from overflowing the int; info.deadline keeps the exact time.
    double minutes = std::ceil((deadline - now) / 60.0);
    return static_cast<int>(std::clamp(minutes, 1.0, double(most_minutes)));
}

DropInfo read_fields(const std::vector<std::string_view> &lines, double now) {
    auto line = [&](std::size_t n) { return lines[n - 1]; };
    check_version(line(version_line));
    if (lines.size() < lines_of_version_1)
        fail(lines.size() + 1,
             "missing: the file ends after line " +
                 std::to_string(lines.size()) + " of " +
                 std::to_string(static_cast<int>(lines_of_version_1)));
    DropInfo info;
    read_line_kind(line(comm_line), line(param_line), info);
    info.name = to_cp437(non_empty(alias_line, line(alias_line), "user alias"));
    // A NUL would end the name where the kit keeps it: a blank, as the
    // other control codes are where the name is sent on.
    std::replace(info.name.begin(), info.name.end(), '\0', ' ');
    info.alias = info.name;
    non_empty(key_line, line(key_line), "unique user key");
    info.screen_width = static_cast<int>(
        number(width_line, line(width_line), "screen width", 1, 65535));
    info.screen_length = static_cast<int>(std::min<std::int64_t>(
        number(height_line, line(height_line), "screen height", 1, 65535),
        most_rows));
    if (yes_no(ansi_line, line(ansi_line), "ANSI"))
        info.display = ODDisplay::ansi;
    info.rip = yes_no(rip_line, line(rip_line), "RIP");

    std::string_view deadline = line(deadline_line);
    info.minutes_left = most_minutes;
    if (!deadline.empty()) {
        auto t = utc_time(deadline);
        if (!t)
            fail(deadline_line, "logoff deadline " + quoted(deadline) +
                                    " is not a UTC time in RFC 3339 form "
                                    "(2026-08-29T20:00:00Z)");
        if (*t <= now)
            fail(deadline_line, "logoff deadline " + quoted(deadline) +
                                    " has passed: the file may be left from "
                                    "an earlier call");
        info.deadline = *t;
        info.minutes_left = minutes_before(*t, now);
    }

    std::string_view charset = line(charset_line);
    if (charset.empty()) fail(charset_line, "no character encoding");
    info.charset = charset_named(charset);
    if (!info.charset)
        fail(charset_line, "character encoding " + quoted(charset) +
                               ": this door sends UTF-8 or IBM437 only");

    info.system_name =
        to_cp437(non_empty(board_line, line(board_line), "BBS name"));
    if (std::string_view sysop = trim_blanks(line(sysop_line)); !sysop.empty())
        info.sysop_name = to_cp437(sysop);

    std::string_view access = line(access_line);
    if (access == "sysop")
        info.security = sysop_level;
    else if (access == "cosysop")
        info.security = cosysop_level;
    else if (all_digits(access))
        info.security = static_cast<int>(digits_value(access, INT16_MAX - 1));
    else
        fail(access_line, "access level " + quoted(access) +
                              " is neither a number nor sysop or cosysop");
    std::string_view node = line(node_line);
    if (!all_digits(node))
        fail(node_line,
             "node " + quoted(node) + " is not a number of 0 or more");
    // 1 to 65535, as every drop file's node (0: none given).
    info.node = static_cast<int>(digits_value(node, most_node - 1));
    yes_no(operator_line, line(operator_line), "operator display");
    return info;
}

} // namespace

// `now` is in seconds since 1970, the scale utc_time produces. On failure the result is empty and
// `error` holds the message; on success `error` is empty.
std::optional<DropInfo> read_bbsdev(std::string_view bytes, double now,
                                    std::string &error) {
    error.clear();
    try {
        std::vector<std::string_view> lines = split(bytes);
        if (lines.empty()) fail(version_line, "missing: the file is empty");
        return read_fields(lines, now);
    } catch (const Failure &f) {
        error = f.what;
        return std::nullopt;
    }
}
