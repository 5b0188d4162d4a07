#include "kit/screen/caller_redraw.h"

#include <string>

namespace {

// A cell as the caller's terminal is sent it again: control codes the
// console shows as glyphs would be commands on a CP437 terminal; a UTF-8
// one is sent their glyphs.
char resend(const Cell &cell, const CallerEncoder &caller) {
    return cell.ch < 0x20 && !caller.utf8() ? ' ' : static_cast<char>(cell.ch);
}

bool shows(const Cell &cell) {
    return (cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0x70) != 0;
}

int row_end(const TextScreen &s, int row) {
    int end = TextScreen::columns;
    while (end > 0 && !shows(s.at(row, end)))
        --end;
    return end;
}

void new_line(CallerEncoder &caller) {
    caller.carriage_return();
    caller.line_feed();
}

void redraw_plain(const TextScreen &s, CallerEncoder &caller, bool may_clear) {
    if (may_clear)
        caller.clear_screen();
    else
        new_line(caller);
    std::string line;
    for (int r = 1; r < s.cursor_row(); ++r) {
        line.clear();
        for (int c = 1, end = row_end(s, r); c <= end; ++c)
            line += resend(s.at(r, c), caller);
        caller.print(line);
        new_line(caller);
    }
    line.clear();
    for (int c = 1; c < s.cursor_column(); ++c)
        line += resend(s.at(s.cursor_row(), c), caller);
    caller.print(line);
}

void redraw_cell(const Cell &cell, CallerEncoder &caller) {
    caller.colour(cell.attr);
    caller.print(std::string(1, resend(cell, caller)));
}

} // namespace

void caller_redraw(const TextScreen &s, CallerEncoder &caller, bool may_clear) {
    if (caller.display() == ODDisplay::plain) {
        redraw_plain(s, caller, may_clear);
        return;
    }
    if (may_clear) {
        // The clear paints in the current colour on an ANSI.SYS terminal.
        caller.colour(0x07);
        caller.clear_screen();
    }
    for (int r = 1; r <= TextScreen::window_rows; ++r) {
        int end = row_end(s, r);
        bool at = false; // the cursor stands where the next cell goes
        for (int c = 1; c <= (may_clear ? end : TextScreen::columns - 1); ++c) {
            const Cell &cell = s.at(r, c);
            if (may_clear && !shows(cell)) {
                at = false;
                continue;
            }
            if (!at) caller.cursor(r, c);
            at = true;
            redraw_cell(cell, caller);
        }
        if (!may_clear && shows(s.at(r, TextScreen::columns)))
            redraw_cell(s.at(r, TextScreen::columns), caller);
    }
    caller.cursor(s.cursor_row(), s.cursor_column());
    caller.colour(s.attr());
}
