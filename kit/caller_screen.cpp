/*
 * Models what the caller's terminal shows, so that cell() and blank_like() answer only for cells
 * whose content is known. Each cell has a flag in known_, and an event that leaves the picture in
 * doubt clears flags instead of guessing. reset() sizes the grid that the other methods index.
 */
#include "kit/caller_screen.h"

#include <algorithm>

void CallerScreen::reset(int rows) {
    rows_ = rows > 0 ? rows : default_rows;
    auto size = static_cast<std::size_t>(rows_ * columns);
    cells_.assign(size, Cell{});
    known_.assign(size, false);
    cursor_known_ = false;
    wrap_pending_ = false;
    row_ = column_ = 1;
    attr_ = -1;
}

void CallerScreen::move_to(int row, int column) {
    row_ = std::clamp(row, 1, rows_);
    column_ = std::clamp(column, 1, columns);
    cursor_known_ = true;
    wrap_pending_ = false;
}

void CallerScreen::cleared(int attr, bool homes) {
    std::fill(known_.begin(), known_.end(), attr >= 0);
    if (attr >= 0)
        std::fill(cells_.begin(), cells_.end(),
                  Cell{' ', static_cast<std::uint8_t>(attr)});
    if (homes)
        move_to(1, 1);
    else
        cursor_known_ = false;
}

void CallerScreen::forget_cells() {
    std::fill(known_.begin(), known_.end(), false);
}

void CallerScreen::printed(std::uint8_t ch) {
    // The character may have landed on any cell, so none can be relied on.
    if (!cursor_known_) {
        forget_cells();
        return;
    }
    // A character in the last column leaves the cursor there; the wrap waits for the next
    // character, and move_to() cancels it.
    if (wrap_pending_) {
        wrap_pending_ = false;
        column_ = 1;
        if (row_ == rows_)
            forget_cells(); // scrolled
        else
            ++row_;
    }
    auto i = static_cast<std::size_t>((row_ - 1) * columns + column_ - 1);
    // With the colour unknown (-1) the cell stays unknown, so cell() does not hand out the 0xFF
    // stored below.
    known_[i] = attr_ >= 0;
    cells_[i] = Cell{ch, static_cast<std::uint8_t>(attr_ & 0xFF)};
    if (column_ < columns) {
        ++column_;
    } else {
        wrap_pending_ = true;
        // ANSI.SYS has scrolled already.
        if (row_ == rows_) forget_cells();
    }
}

const CallerScreen::Cell *CallerScreen::cell(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns)
        return nullptr;
    auto i = static_cast<std::size_t>((row - 1) * columns + column - 1);
    return known_[i] ? &cells_[i] : nullptr;
}

bool CallerScreen::blank_like(int row, int column, int attr) const {
    const Cell *c = cell(row, column);
    // A space shows no foreground, so only background and blink count: 0x17 matches 0x1E but not
    // 0x07.
    return c && c->ch == ' ' && attr >= 0 && (c->attr & 0xF0) == (attr & 0xF0);
}
