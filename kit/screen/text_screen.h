// The door's 80x25 text screen, a character and a PC attribute per cell, as
// on the PC: what the local console shows. Rows 1 to 23 are the caller's
// window (output scrolls within it); rows 24 and 25 belong to the status
// line. It takes operations, not bytes: the screen writer (screen_writer.h)
// reads the door's bytes once and hands each operation here and to the
// caller's encoder.
#pragma once

#include <cstdint>
#include <string_view>

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell &) const = default;
};

class TextScreen {
  public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;
    static constexpr int window_rows = 23;

    TextScreen();

    // Caller's window: what the caller's terminal shows. Lines wrap the way
    // an ANSI terminal's do: a character in column 80 leaves the cursor there
    // until the next character.
    void print(std::uint8_t ch); // any byte but the five below: one cell
    void bell() { bell_ = true; }
    void backspace();
    void tab(); // to the next stop of eight, column 80 at most
    void line_feed();
    void carriage_return();
    void clear_window();
    void move_to(int row, int column); // clamped to the window
    void set_attr(std::uint8_t attr) { attr_ = attr; }
    std::uint8_t attr() const { return attr_; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    // True once since the last call when the door rang the bell.
    bool take_bell();

    // Status rows 24 and 25: text padded or cut to the full width.
    void put_status_row(int row, std::string_view text, std::uint8_t attr);

    const Cell &at(int row, int column) const {
        return cells_[row - 1][column - 1];
    }

  private:
    void next_row();
    void scroll_window();

    Cell cells_[rows][columns];
    int row_ = 1, column_ = 1;
    bool wrap_pending_ = false;
    bool bell_ = false;
    std::uint8_t attr_ = 0x07;
};
