/*
 * Turns print, cursor and clear operations into changes to a grid of cells. Rows and columns count
 * from 1 and the array from 0, hence the subtractions. Printing and line feeds both go down
 * through next_row(), which scrolls at the foot of the window.
 */
#include "kit/screen/text_screen.h"

#include <algorithm>

TextScreen::TextScreen() = default;

void TextScreen::backspace() {
    if (column_ > 1) --column_;
    wrap_pending_ = false;
}

void TextScreen::tab() {
    // Columns 1 to 8 go to 9, and 9 goes to 17; from 73 on the sum is 81, which the minimum holds
    // at 80.
    column_ = std::min(columns, (column_ - 1) / 8 * 8 + 9);
    wrap_pending_ = false;
}

void TextScreen::line_feed() {
    next_row();
    wrap_pending_ = false;
}

void TextScreen::carriage_return() {
    column_ = 1;
    wrap_pending_ = false;
}

void TextScreen::print(std::uint8_t ch) {
    // The wrap left over from column 80 is done before the new cell is written, so filling the
    // last cell of row 23 scrolls nothing until another character comes.
    if (wrap_pending_) {
        column_ = 1;
        next_row();
        wrap_pending_ = false;
    }
    cells_[row_ - 1][column_ - 1] = Cell{ch, attr_};
    if (column_ == columns)
        wrap_pending_ = true;
    else
        ++column_;
}

void TextScreen::next_row() {
    if (row_ == window_rows)
        scroll_window();
    else
        ++row_;
}

void TextScreen::scroll_window() {
    // Going from the top down, each row is copied up before it is overwritten itself.
    for (int r = 0; r + 1 < window_rows; ++r)
        std::copy(cells_[r + 1], cells_[r + 1] + columns, cells_[r]);
    std::fill(cells_[window_rows - 1], cells_[window_rows - 1] + columns,
              Cell{' ', attr_});
}

void TextScreen::clear_window() {
    for (int r = 0; r < window_rows; ++r)
        std::fill(cells_[r], cells_[r] + columns, Cell{' ', attr_});
    row_ = column_ = 1;
    wrap_pending_ = false;
}

void TextScreen::move_to(int row, int column) {
    row_ = std::clamp(row, 1, window_rows);
    column_ = std::clamp(column, 1, columns);
    wrap_pending_ = false;
}

bool TextScreen::take_bell() {
    bool rang = bell_;
    bell_ = false;
    return rang;
}

void TextScreen::put_status_row(int row, std::string_view text,
                                std::uint8_t attr) {
    if (row <= window_rows || row > rows) return;
    for (int c = 0; c < columns; ++c) {
        auto ch =
            static_cast<std::size_t>(c) < text.size()
                ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(c)])
                : std::uint8_t{' '};
        cells_[row - 1][c] = Cell{ch, attr};
    }
}
