// The 80x25 text screen as drawn on the sysop's terminal: remembers what
// the terminal shows and makes the bytes that bring it to a new screen,
// sending only the cells that changed. No descriptor: the bytes go to
// whoever asks (ConsoleTerminal on the door's console).
#pragma once

#include "kit/screen/text_screen.h"

#include <string>

class ConsoleScreen {
  public:
    // The bytes that bring the terminal from what it shows to `screen`
    // (empty when they look the same), taken as sent.
    std::string frame(const TextScreen &screen, bool bell);
    // The terminal's contents are unknown (resized, or redrawn by someone
    // else): the next frame draws every cell.
    void invalidate() { shadow_valid_ = false; }
    bool valid() const { return shadow_valid_; }
    // The part of the 80x25 screen the terminal can show: a smaller
    // terminal (80x24 is common) shows the top rows and left columns.
    void set_size(int rows, int columns);
    int columns() const { return columns_; }

    // The caller window (rows 1 to 23) as lines for a terminal's normal
    // screen, at most `columns` wide: colours as SGR, trailing blanks and
    // the blank rows at the bottom left out.
    static std::string window_text(const TextScreen &screen, int columns);

  private:
    bool shadow_valid_ = false;
    int rows_ = TextScreen::rows, columns_ = TextScreen::columns;
    Cell shadow_[TextScreen::rows][TextScreen::columns];
    int shown_row_ = 0, shown_column_ = 0; // terminal cursor, 0 = unknown
    int shown_attr_ = -1;
};
