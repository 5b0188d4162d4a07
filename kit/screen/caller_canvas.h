// A screen the door draws from a clear, kept until the caller's encoder
// paints it: each cell as the door left it, and the colours in the order
// they first came. The encoder paints a colour at a time in that order, top
// to bottom within each: a caller on a slow line sees the frame and labels,
// then the values, and each colour is named once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CallerCanvas {
  public:
    static constexpr int columns = 80;

    struct Slot {
        std::uint8_t ch = ' ';
        std::uint8_t attr = 0;
        bool set = false; // drawn since the clear
    };

    // Open and blank, `rows` high.
    void start(int rows);
    void close() { open_ = false; }
    bool is_open() const { return open_; }
    int rows() const { return rows_; }

    void put(int row, int column, std::uint8_t ch, std::uint8_t attr);
    const Slot &at(int row, int column) const {
        return slots_[static_cast<std::size_t>((row - 1) * columns + column -
                                               1)];
    }
    Slot &at(int row, int column) {
        return slots_[static_cast<std::size_t>((row - 1) * columns + column -
                                               1)];
    }
    // The colour a cell is painted in: its own, but a blank (which shows
    // only its background and blink) goes with the first colour of text of
    // the same background and blink.
    std::uint8_t pass_of(const Slot &slot) const;
    // The colours to paint, in order: those of text, then those only
    // blanks were drawn in that no colour of text takes along.
    std::vector<std::uint8_t> passes() const;

  private:
    // Every attribute a cell was drawn in, in the order they first came;
    // text: one of its cells is not a blank.
    struct Colour {
        std::uint8_t attr;
        bool text;
    };
    bool open_ = false;
    int rows_ = 0;
    std::vector<Slot> slots_;
    std::vector<Colour> colours_;
};
