// The sysop's terminal as the door holds it: raw mode, the alternate screen
// and bracketed paste while the door runs, its size, its keys, and the
// bytes drawn on it. Writes never hold the door up: what the terminal does
// not take at once waits here and goes out on later calls, so a sysop's
// terminal that has stopped reading (a stopped emulator, a stuck ssh) does
// not stop the caller's session. Whatever ends the door, restore() gives
// the terminal back as it was, waiting a short while at most.
#pragma once

#include "kit/base/terminal_settings.h"

#include <cstddef>
#include <string>
#include <string_view>

class ConsoleTerminal {
  public:
    ConsoleTerminal() = default;
    ConsoleTerminal(const ConsoleTerminal &) = delete;
    ConsoleTerminal &operator=(const ConsoleTerminal &) = delete;
    ~ConsoleTerminal();

    // Takes the terminal on in_fd (keys) and out_fd (screen). While it is
    // taken, standard error, when it is that same terminal, is kept aside
    // (it would be drawn over, then wiped with the alternate screen) and
    // shown by restore(). False when the two are not one terminal.
    bool open(int in_fd, int out_fd);
    // Taken (lent out to a shell or not).
    bool taken() const { return open_; }
    // Taken and not lent out: the kit draws and reads keys.
    bool is_open() const { return open_ && !suspended_; }
    int input_fd() const { return in_fd_; }
    int output_fd() const { return out_fd_; }

    // The terminal's rows and columns; false when it does not say.
    bool size(int &rows, int &columns) const;

    // Sends bytes; what the terminal does not take now waits.
    void send(std::string_view bytes);
    // Sends what waits, without waiting; true when nothing waits any more.
    bool drain();
    // Bytes given to send() that the terminal has not taken yet.
    std::size_t waiting() const { return pending_.size() - pending_at_; }

    // Reads what the keyboard sent: the byte count, 0 when nothing was
    // waiting, -1 when the terminal is gone.
    long read_input(char *buf, std::size_t size);

    // Lends the terminal out in its normal mode (the sysop's shell), then
    // takes it back raw; what the shell left on it is unknown.
    void suspend();
    void resume();
    // The terminal has gone: nothing more is written to it or read from it.
    void detach();

    // Leaves the alternate screen, prints `normal_screen` into the normal
    // one, puts the settings back and shows what standard error said.
    void restore(std::string_view normal_screen);
    // Restore from a signal handler: only async-signal-safe calls, and
    // nothing waits long.
    static void restore_from_signal();

    // How long restore() and suspend() wait for a terminal that does not
    // take their bytes, in milliseconds.
    static constexpr int restore_wait_ms = 1000;

  private:
    // Writes what waits, waiting at most `ms` for the terminal; false when
    // some is left.
    bool send_within(int ms);
    // The bytes that leave the alternate screen, after whatever half-sent
    // sequence was waiting (which is dropped).
    void leave_screen();
    void release_output();

    TerminalSettings settings_;
    bool open_ = false;
    bool suspended_ = false;
    int in_fd_ = 0, out_fd_ = 1;
    // The descriptor the door writes through: a non-blocking file
    // description of its own, or out_fd itself with O_NONBLOCK set and
    // `shared_flags` to put back.
    int write_fd_ = -1;
    int shared_flags_ = -1;
    std::string pending_;
    std::size_t pending_at_ = 0; // bytes of pending_ already sent
    int empty_reads_ = 0;
};
