// The sysop's terminal as the door holds it: raw mode, the alternate screen
// and bracketed paste while the door runs, its size, its keys, and the
// bytes drawn on it. Writes never hold the door up: what the terminal does
// not take at once waits here and goes out on later calls, so a sysop's
// terminal that has stopped reading (a stopped emulator, a stuck ssh) does
// not stop the caller's session. Nothing here waits: whoever waits (the
// door's wait) drives the steps of lending the terminal out and giving it
// back, and waits a short while at most for the bytes each step queues.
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
    // shown when the terminal is given back. False when the two are not one
    // terminal.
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

    // The writes that must go out before a step below can finish, driven
    // by whoever waits (the door's wait): the descriptor to wait on for
    // room, and what the terminal takes now of what waits, true when
    // nothing waits any more.
    int write_fd() const { return write_fd_; }
    bool flush();

    // Reads what the keyboard sent: the byte count, 0 when nothing was
    // waiting, -1 when the terminal is gone.
    long read_input(char *buf, std::size_t size);

    // Lends the terminal out in its normal mode (the sysop's shell), in two
    // steps around the wait for the way out of the door's screen to be
    // taken: begin_suspend queues it (false when there is nothing to lend);
    // end_suspend gives up what the terminal did not take and puts its
    // settings back. resume() takes it back raw; what the shell left on it
    // is unknown.
    bool begin_suspend();
    void end_suspend();
    void resume();
    // Raw again and in the door's screen, as it was taken: what a shell did
    // to it while the door was stopped is undone.
    void take_back();
    // The terminal has gone: nothing more is written to it or read from it.
    void detach();

    // Gives the terminal back, in steps around the waits for it to take
    // its bytes: begin_restore queues the way out of the alternate screen
    // and `normal_screen` for the normal one (false when the terminal is
    // not taken); cut_output, when they were not taken in time, throws
    // away what the driver holds and queues the way out again; end_restore
    // puts the settings back and standard error on the terminal;
    // queue_kept_text queues the next piece of what standard error said
    // meanwhile (false when all of it has been queued, or the last piece
    // still waits); end_output lets the terminal go.
    bool begin_restore(std::string_view normal_screen);
    void cut_output();
    void end_restore();
    bool queue_kept_text();
    void end_output();

    // Waits until `fd` takes more, `ms` at most; false when it is in error
    // or hung up. Given by whoever owns the door's waiting.
    using WaitWritable = bool (*)(int fd, int ms);
    // Restore from a signal handler: only async-signal-safe calls (`wait`
    // must be one too), and nothing waits long.
    static void restore_from_signal(WaitWritable wait);

    // How long a restore or a suspend waits for a terminal that does not
    // take its bytes, in milliseconds; and, after cut_output, how long the
    // way out may take then (as long as a restore from a signal waits).
    static constexpr int restore_wait_ms = 1000;
    static constexpr int signal_wait_ms = 200;

  private:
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
    // What standard error said while the terminal was taken, after
    // end_restore, and how much of it has been queued.
    int kept_text_ = -1;
    long kept_at_ = 0;
};
