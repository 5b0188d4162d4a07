// What the caller's own terminal shows, as far as the bytes sent to it tell:
// its cursor, its current attribute and, after a clear, the cells written
// since. Its height is the caller's screen length (24 rows when the drop file
// does not say). What the model cannot be sure of on every BBS terminal it
// forgets, so that whatever it does claim is true.
#pragma once

#include <cstdint>
#include <vector>

class CallerScreen {
  public:
    static constexpr int columns = 80;
    static constexpr int default_rows = 24;

    explicit CallerScreen(int rows = default_rows) { reset(rows); }

    // Nothing known: not the cursor, not the attribute, not a cell.
    void reset(int rows);
    int rows() const { return rows_; }

    // Cursor. After a character in column 80 terminals part: ANSI.SYS moves
    // to the next line at once (scrolling on the last row), VT-style ones
    // wait in column 80 for the next character. Either way the next printed
    // character lands at the start of the next line, so that state is kept
    // as wrap_pending; a cursor move or line end from there is not relied on.
    bool cursor_known() const { return cursor_known_; }
    bool wrap_pending() const { return cursor_known_ && wrap_pending_; }
    int row() const { return row_; }
    int column() const { return column_; }
    void move_to(int row, int column); // must lie on the screen
    void forget_cursor() { cursor_known_ = false; }

    // The attribute the terminal writes in; -1 when not known.
    int attr() const { return attr_; }
    void set_attr(int attr) { attr_ = attr; }

    // Every cell blank in attribute attr (or not known, for -1). The cursor
    // goes home when the clear is known to home it, else it is not known.
    void cleared(int attr, bool homes);
    // All cells unknown, as after a scroll.
    void forget_cells();

    // The terminal printed ch at the cursor in its attribute. With the
    // cursor not known, every cell is forgotten.
    void printed(std::uint8_t ch);

    // A cell whose content and attribute are known; null otherwise.
    struct Cell {
        std::uint8_t ch = ' ';
        std::uint8_t attr = 0x07;
    };
    const Cell *cell(int row, int column) const;
    // The cell is known to be a blank that looks the same as a blank written
    // in attr: same background and blink (a blank shows no foreground).
    bool blank_like(int row, int column, int attr) const;

  private:
    // A cell's content counts only when written since the last clear or
    // forgetting (its stamp is the current one); an older cell is a blank in
    // the clear's attribute, or unknown. So clearing and forgetting cost
    // nothing per cell.
    struct Slot {
        Cell cell;
        bool known = false;
        std::uint32_t stamp = 0;
    };
    void restart();

    int rows_ = default_rows;
    std::vector<Slot> slots_;
    std::uint32_t stamp_ = 1;
    int clear_attr_ = -1; // since the last clear; -1: not cleared or unknown
    Cell clear_cell_;
    bool cursor_known_ = false;
    bool wrap_pending_ = false;
    int row_ = 1, column_ = 1;
    int attr_ = -1;
};
