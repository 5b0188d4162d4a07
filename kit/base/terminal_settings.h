// A terminal's settings as the door found them, and the raw modes the door
// runs it in. Whatever ends the door, the settings go back: restore() on
// the way out, or terminal_settings_restore_all() from a crash's signal
// handler for every terminal still in raw mode.
#pragma once

#include <termios.h>

enum class RawMode {
    // The sysop's keyboard: keys one by one, no echo, no signals, no output
    // translation; a read returns at once (the kit polls).
    keyboard,
    // The caller's line: cfmakeraw's eight clean bits; a read waits for one
    // byte.
    line,
};

class TerminalSettings {
  public:
    TerminalSettings() = default;
    TerminalSettings(const TerminalSettings &) = delete;
    TerminalSettings &operator=(const TerminalSettings &) = delete;
    ~TerminalSettings() { forget(); }

    // Saves the settings of the terminal on fd. False when fd is none.
    bool save(int fd);
    int fd() const { return fd_; }
    const termios &saved() const { return saved_; }

    // Puts the terminal in `mode`, built from the saved settings (`when` as
    // tcsetattr takes it). From then on a crash puts the saved ones back.
    bool raw(RawMode mode, int when = TCSANOW);
    // The saved settings back; the terminal stays known, so raw() may
    // follow. Keys typed and not read are thrown away with `flush_input`.
    bool restore(bool flush_input = false);
    // Sets `last` instead of the saved settings (a line hung up with speed
    // 0) and lets the terminal go.
    bool restore_as(const termios &last);
    // A crash no longer touches the terminal.
    void forget();

  private:
    int fd_ = -1;
    int slot_ = -1; // in the crash-restore list, -1 none
    termios saved_{};
};

// From a signal handler: every terminal in raw mode gets its saved
// settings back. Async-signal-safe.
void terminal_settings_restore_all();
