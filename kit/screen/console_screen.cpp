#include "kit/screen/console_screen.h"

#include "kit/base/cp437.h"
#include "kit/screen/ansi_codes.h"

#include <algorithm>

namespace {

// A blank shows only its background: cells that differ only in the
// foreground of a space look the same and are not sent again.
bool looks_same(const Cell &a, const Cell &b) {
    auto blank = [](const Cell &c) { return c.ch == ' ' || c.ch == 0; };
    if (blank(a) && blank(b)) return (a.attr & 0xF0) == (b.attr & 0xF0);
    return a == b;
}

// A short run of unchanged cells is cheaper to send again than to jump
// over with a cursor move (which costs 6 to 8 bytes).
constexpr int max_gap_fill = 4;

// True when cells [from, to) of a row show the same when sent again in the
// terminal's current colour.
bool gap_fills(const TextScreen &s, int row, int from, int to, int attr) {
    for (int g = from; g < to; ++g) {
        const Cell &cell = s.at(row, g);
        bool blank = cell.ch == ' ' || cell.ch == 0;
        if (blank ? (cell.attr & 0xF0) != (attr & 0xF0) : cell.attr != attr)
            return false;
    }
    return true;
}

} // namespace

void ConsoleScreen::set_size(int rows, int columns) {
    rows_ = std::clamp(rows, 1, TextScreen::rows);
    columns_ = std::clamp(columns, 1, TextScreen::columns);
    shadow_valid_ = false;
}

std::string ConsoleScreen::frame(const TextScreen &screen, bool bell) {
    std::string out;
    if (!shadow_valid_) {
        // Cleared in grey on black named, as the shadow records it: after a
        // bare reset a light terminal would clear in its own colours, and
        // every cell the door had not written yet would stay white.
        out += sgr_for_attr(0x07, SgrStyle::console) + "\x1b[2J";
        shown_attr_ = 0x07;
        // Only the part the terminal shows is compared; a new size marks
        // the shadow invalid again.
        for (int r = 0; r < rows_; ++r)
            std::fill(shadow_[r], shadow_[r] + columns_, Cell{' ', 0x07});
        shown_row_ = shown_column_ = 0;
        shadow_valid_ = true;
    }
    for (int r = 1; r <= rows_; ++r) {
        for (int c = 1; c <= columns_; ++c) {
            const Cell &want = screen.at(r, c);
            Cell &have = shadow_[r - 1][c - 1];
            if (looks_same(want, have)) continue;
            if (r == shown_row_ && c > shown_column_ && shown_column_ > 0 &&
                c - shown_column_ <= max_gap_fill &&
                gap_fills(screen, r, shown_column_, c, shown_attr_))
                for (int g = shown_column_; g < c; ++g)
                    cp437_append_utf8(out, screen.at(r, g).ch);
            else if (r != shown_row_ || c != shown_column_)
                out += ansi_cursor(r, c);
            if (want.attr != shown_attr_) {
                out += sgr_for_attr(want.attr, SgrStyle::console);
                shown_attr_ = want.attr;
            }
            cp437_append_utf8(out, want.ch);
            have = want;
            shown_row_ = r;
            // After the last column the terminal's cursor position is
            // uncertain (pending wrap): move explicitly next time.
            shown_column_ = c == columns_ ? 0 : c + 1;
        }
    }
    int row = std::min(screen.cursor_row(), rows_);
    int column = std::min(screen.cursor_column(), columns_);
    if (row != shown_row_ || column != shown_column_) {
        out += ansi_cursor(row, column);
        shown_row_ = row;
        shown_column_ = column;
    }
    if (bell) out += '\a';
    return out;
}

std::string ConsoleScreen::window_text(const TextScreen &screen, int columns) {
    auto shows = [](const Cell &c) {
        return (c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0;
    };
    auto row_end = [&](int r) {
        int end = columns;
        while (end > 0 && !shows(screen.at(r, end)))
            --end;
        return end;
    };
    int last = TextScreen::window_rows;
    while (last > 0 && row_end(last) == 0)
        --last;
    std::string out;
    int attr = 0x07;
    for (int r = 1; r <= last; ++r) {
        for (int c = 1, end = row_end(r); c <= end; ++c) {
            const Cell &cell = screen.at(r, c);
            if (cell.attr != attr) {
                attr = cell.attr;
                out += sgr_for_attr(cell.attr, SgrStyle::console);
            }
            cp437_append_utf8(out, cell.ch);
        }
        if (attr != 0x07) {
            out += "\x1b[0m";
            attr = 0x07;
        }
        out += "\r\n";
    }
    return out;
}
