// Shared helpers of the text drop-file readers: lines as hosts write them
// and numbers with trailing text; their words are compared with
// dos/ascii.h.
#pragma once

#include "dos/ascii.h"

#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>

// The text's lines, split at LF with every CR dropped, up to the first
// Ctrl-Z. Lines past the end read as empty, and so do lines past the 64th,
// which no format uses. Not valid when the text holds a NUL (a binary file,
// not a text drop file) or no line at all. The lines may point into
// `bytes`, which must outlive them.
class DropLines {
  public:
    static constexpr std::size_t most_lines = 64;

    explicit DropLines(std::string_view bytes);
    DropLines(const DropLines &) = delete;
    DropLines &operator=(const DropLines &) = delete;

    bool valid() const { return valid_; }
    // Line n, counting from 1; empty past the end.
    std::string_view line(std::size_t n) const;
    // Line n without leading and trailing blanks.
    std::string_view trimmed(std::size_t n) const;
    // The file has a line n (empty or not).
    bool has_line(std::size_t n) const;

  private:
    // Lines are split off as a reader asks for them: most readers turn a
    // file down after its first lines.
    void split_to(std::size_t n) const;

    // Lines with a CR inside them (not only before the LF), without it.
    mutable std::forward_list<std::string> cleaned_;
    mutable std::string_view rest_;
    mutable std::string_view lines_[most_lines];
    mutable std::size_t count_ = 0;
    bool valid_ = false;
};

std::string_view trim_blanks(std::string_view s);

// Leading blanks, an optional sign, then digits; whatever follows is
// ignored ("2880.00", "38400 BAUD,N,8,1"). nullopt without digits. Values
// too large for 16 bits' worth of minutes stay large without overflowing.
std::optional<std::int64_t> leading_number(std::string_view s);

// Clamped to lo..hi.
int clamp_to(std::int64_t v, int lo, int hi);

// Minutes left as a caller setting: 0..32767.
int minutes_setting(std::int64_t minutes);

// "COM2:" or "COM2" or "2" gives 2; COM0 gives 0; nullopt when the text is
// neither.
std::optional<int> com_number(std::string_view s);

// First and last name, joined with one blank, no blank when one is empty.
std::string join_name(std::string_view first, std::string_view last);

// Replaces the number at the start of `line` by `value`, keeping the blanks
// before it (the width of a right-aligned field when the new number fits),
// and whatever follows it. A line without a number comes back unchanged.
std::string replace_number(std::string_view line, std::int64_t value);

// Rewrites lines 1 to `last` of a text file in place: each line keeps its
// own line end, the count of lines stays, and everything after line `last`
// is copied as it is. `edit(n, line)` returns the new text of line n
// (1-based), without its line end.
template <class Edit>
std::string rewrite_lines(std::string_view original, std::size_t last,
                          Edit edit) {
    std::string out;
    out.reserve(original.size() + 16);
    std::size_t n = 0;
    while (!original.empty() && n < last) {
        std::size_t lf = original.find('\n');
        std::size_t end = lf == std::string_view::npos ? original.size() : lf;
        // A line's end is its LF with the CRs just before it.
        std::size_t text_end = end;
        while (text_end > 0 && original[text_end - 1] == '\r')
            --text_end;
        out += edit(++n, original.substr(0, text_end));
        std::size_t next = lf == std::string_view::npos ? end : lf + 1;
        out += original.substr(text_end, next - text_end);
        original.remove_prefix(next);
    }
    out += original;
    return out;
}

// Rewrites line n's leading number as `new_value(old)`, the way
// rewrite_lines does; a line n without a number stays as it is.
template <class NewValue>
std::string rewrite_number(std::string_view original, std::size_t n,
                           NewValue new_value) {
    return rewrite_lines(
        original, n, [&](std::size_t i, std::string_view line) {
            auto v = i == n ? leading_number(line) : std::nullopt;
            if (!v) return std::string(line);
            return replace_number(line, new_value(*v));
        });
}
