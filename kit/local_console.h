// The sysop's terminal: raw mode and the alternate screen while the door
// runs, the 80x25 text screen drawn onto it sending only the cells that
// changed, and the keyboard. Whatever ends the door, restore() gives the
// terminal back as it was.
#pragma once

#include "kit/text_screen.h"

#include <cstddef>
#include <string>

class LocalConsole {
  public:
    // False when standard input and output are not both a terminal.
    bool open();
    bool is_open() const { return open_; }
    int input_fd() const { return 0; }

    // Draws what differs from what the terminal already shows, in one write.
    void render(const TextScreen &screen, bool bell);
    // The bytes render would send, taken as sent.
    std::string frame(const TextScreen &screen, bool bell);
    // The terminal's contents are unknown (resized, or redrawn by someone
    // else): the next render draws every cell.
    void invalidate() { shadow_valid_ = false; }
    // The part of the 80x25 screen the terminal can show: a smaller
    // terminal (80x24 is common) shows the top rows and left columns.
    void set_size(int rows, int columns);
    // Reads what the keyboard sent: the byte count, 0 when nothing was
    // waiting, -1 when the terminal is gone.
    long read_input(char *buf, std::size_t size);

    void restore();
    // Restore from a signal handler: only async-signal-safe calls.
    static void restore_from_signal();

    std::size_t bytes_sent() const { return bytes_sent_; }

  private:
    bool write_all(const std::string &bytes);
    void read_size();

    bool open_ = false;
    bool shadow_valid_ = false;
    int rows_ = TextScreen::rows, columns_ = TextScreen::columns;
    Cell shadow_[TextScreen::rows][TextScreen::columns];
    int shown_row_ = 0, shown_column_ = 0; // terminal cursor, 0 = unknown
    int shown_attr_ = -1;
    std::size_t bytes_sent_ = 0;
    int empty_reads_ = 0;
};
