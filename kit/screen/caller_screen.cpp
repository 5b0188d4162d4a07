/*
 * Replays the effect of sent bytes on a model of the terminal. Callers set the cursor and
 * attribute first; printed() then stamps a slot, and cell() trusts it only while that stamp is
 * current, otherwise falling back to the last clear's blank or to null.
 */
#include "kit/screen/caller_screen.h"

#include <algorithm>

void CallerScreen::reset(int rows) {
    rows_ = rows > 0 ? rows : default_rows;
    slots_.clear(); // sized by the first character printed
    forget_cells();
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
    restart();
    clear_attr_ = attr;
    clear_cell_ = Cell{' ', static_cast<std::uint8_t>(attr & 0xFF)};
    if (homes)
        move_to(1, 1);
    else
        cursor_known_ = false;
}

void CallerScreen::forget_cells() {
    restart();
    clear_attr_ = -1;
}

void CallerScreen::restart() {
    if (++stamp_ == 0) { // wrapped: no old stamp may match again
        for (Slot &slot : slots_)
            slot.stamp = 0;
        // Zero is skipped because a slot never written carries stamp 0 and would otherwise count
        // as current.
        stamp_ = 1;
    }
}

void CallerScreen::printed(std::uint8_t ch) {
    if (!cursor_known_) {
        forget_cells();
        return;
    }
    if (wrap_pending_) {
        wrap_pending_ = false;
        column_ = 1;
        // Forgetting comes before the store below, so the character that caused the scroll gets
        // the new stamp and stays known.
        if (row_ == rows_)
            forget_cells(); // scrolled
        else
            ++row_;
    }
    if (slots_.empty())
        slots_.resize(static_cast<std::size_t>(rows_ * columns));
    Slot &slot =
        slots_[static_cast<std::size_t>((row_ - 1) * columns + column_ - 1)];
    slot.stamp = stamp_;
    // With no known attribute the slot is still stamped, so cell() returns null here instead of
    // the clear's blank, which has been overwritten.
    slot.known = attr_ >= 0;
    slot.cell = Cell{ch, static_cast<std::uint8_t>(attr_ & 0xFF)};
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
    if (i < slots_.size() && slots_[i].stamp == stamp_)
        return slots_[i].known ? &slots_[i].cell : nullptr;
    return clear_attr_ >= 0 ? &clear_cell_ : nullptr;
}

bool CallerScreen::blank_like(int row, int column, int attr) const {
    const Cell *c = cell(row, column);
    // Attributes 0x17 and 0x13 match, both 0x10 under the mask; 0x07 does not.
    return c && c->ch == ' ' && attr >= 0 && (c->attr & 0xF0) == (attr & 0xF0);
}
