// The sysop's terminal: raw mode, the alternate screen and bracketed paste
// while the door runs, the 80x25 text screen drawn onto it sending only the
// cells that changed, and the keyboard. Whatever ends the door, restore()
// gives the terminal back as it was, with the caller's last screen printed
// into its normal screen and the diagnostics of the run after it.
#pragma once

#include "kit/screen/text_screen.h"

#include <cstddef>
#include <string>
#include <string_view>

class LocalConsole {
  public:
    // Takes the terminal on in_fd (keys) and out_fd (screen). While it is
    // taken, standard error, when it is that same terminal, is kept aside
    // (it would be drawn over, then wiped with the alternate screen) and
    // shown by restore(). False when the two are not both a terminal.
    bool open(int in_fd = 0, int out_fd = 1);
    // Taken and not lent out to a shell: the kit draws and reads keys.
    bool is_open() const { return open_ && !suspended_; }
    int input_fd() const { return in_fd_; }
    int output_fd() const { return out_fd_; }

    // Draws what differs from what the terminal already shows, in one write.
    // The screen is remembered: restore() prints its caller window.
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

    // Lends the terminal out in its normal mode (the sysop's shell), then
    // takes it back raw, to be drawn afresh.
    void suspend();
    void resume();
    // The terminal has gone: nothing more is written to it or read from it.
    void detach();

    void restore();
    // Restore from a signal handler: only async-signal-safe calls, and no
    // last screen (the model may be what broke).
    static void restore_from_signal();

    // The caller window (rows 1 to 23) as lines for a terminal's normal
    // screen, at most `columns` wide: colours as SGR, trailing blanks and
    // the blank rows at the bottom left out.
    static std::string window_text(const TextScreen &screen, int columns);

    std::size_t bytes_sent() const { return bytes_sent_; }

  private:
    bool write_out(std::string_view bytes);
    void read_size();
    bool make_raw();

    bool open_ = false;
    bool suspended_ = false;
    int in_fd_ = 0, out_fd_ = 1;
    const TextScreen *last_screen_ = nullptr;
    bool shadow_valid_ = false;
    int rows_ = TextScreen::rows, columns_ = TextScreen::columns;
    Cell shadow_[TextScreen::rows][TextScreen::columns];
    int shown_row_ = 0, shown_column_ = 0; // terminal cursor, 0 = unknown
    int shown_attr_ = -1;
    std::size_t bytes_sent_ = 0;
    int empty_reads_ = 0;
};
