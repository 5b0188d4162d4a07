/*
 * Turns drop-file text into numbered lines and reads or replaces the numbers in them. The
 * constructor settles validity and leaves the text in rest_; asking for a line goes through
 * has_line to split_to, which moves lines from rest_ into lines_ only as far as needed. The free
 * functions work on single lines and share one idea of blanks and digits, so reading and rewriting
 * agree on what counts as a number.
 */
#include "kit/dropfile/drop_lines.h"

#include "dos/dos.h"

#include <algorithm>

namespace {
// Past this a number only grows "unlimited"; stopping here keeps the
// arithmetic far from overflow.
constexpr std::int64_t number_ceiling = 1'000'000'000'000LL;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

DropLines::DropLines(std::string_view bytes) {
    bytes = dos_text_body(bytes);
    if (bytes.empty() || bytes.find('\0') != std::string_view::npos) return;
    rest_ = bytes;
    valid_ = true;
}

void DropLines::split_to(std::size_t n) const {
    while (count_ < n && !rest_.empty()) {
        std::size_t lf = rest_.find('\n');
        std::string_view line = rest_.substr(0, lf);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // An inner CR needs a cleaned copy. A forward_list never moves its strings, so views of
        // earlier copies stay good as more are added.
        if (line.find('\r') != std::string_view::npos)
            line = cleaned_.emplace_front(dos_text(line));
        lines_[count_++] = line;
        // Without an LF the rest is the last line. An LF at the very end starts no further line:
        // "a\n" is one line.
        rest_.remove_prefix(lf == std::string_view::npos ? rest_.size()
                                                         : lf + 1);
    }
}

bool DropLines::has_line(std::size_t n) const {
    // This bound keeps split_to inside lines_, and refusing 0 keeps n - 1 in line() from wrapping.
    if (n == 0 || n > most_lines) return false;
    split_to(n);
    return n <= count_;
}

std::string_view DropLines::line(std::size_t n) const {
    return has_line(n) ? lines_[n - 1] : std::string_view{};
}

std::string_view DropLines::trimmed(std::size_t n) const {
    return trim_blanks(line(n));
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<std::int64_t> leading_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i]))
        ++i;
    bool negative = false;
    // Digits must follow the sign directly: "-5" gives -5, "- 5" gives nullopt.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i >= s.size() || !is_digit(s[i])) return std::nullopt;
    std::int64_t v = 0;
    // The cap applies after every digit, so v * 10 + 9 never passes about 10^13, and the remaining
    // digits are still consumed.
    for (; i < s.size() && is_digit(s[i]); ++i)
        v = std::min(v * 10 + (s[i] - '0'), number_ceiling);
    return negative ? -v : v;
}

int clamp_to(std::int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
}

int minutes_setting(std::int64_t minutes) {
    return clamp_to(minutes, 0, 32767);
}

std::optional<int> com_number(std::string_view s) {
    s = trim_blanks(s);
    if (ascii_starts_with(s, "COM")) s.remove_prefix(3);
    // Checking for a digit first makes the dereference below sound and refuses signs and inner
    // blanks, as in "COM-1" or "COM 2".
    if (s.empty() || !is_digit(s.front())) return std::nullopt;
    return clamp_to(*leading_number(s), 0, 255);
}

std::string join_name(std::string_view first, std::string_view last) {
    first = trim_blanks(first);
    last = trim_blanks(last);
    std::string out(first);
    if (!first.empty() && !last.empty()) out += ' ';
    out += last;
    return out;
}

std::string replace_number(std::string_view line, std::int64_t value) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    std::size_t start = i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    if (i >= line.size() || !is_digit(line[i])) return std::string(line);
    while (i < line.size() && is_digit(line[i]))
        ++i;
    // For "   45 min" and 7, i is 5, so four blanks and "7" fill the same five columns.
    std::string number = std::to_string(value);
    std::string out;
    // Blanks before a number right-align it in a field ("%8ld"): keep the
    // field's width while the new number fits.
    if (start > 0 && number.size() < i) out.assign(i - number.size(), ' ');
    out += number;
    out += line.substr(i);
    return out;
}
