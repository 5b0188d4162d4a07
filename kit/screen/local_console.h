// The sysop's console: the door's 80x25 text screen (ConsoleScreen) drawn
// on the sysop's terminal (ConsoleTerminal), and that terminal's keys.
// Whatever ends the door, the restore steps give the terminal back as it
// was, with the caller's last screen printed into its normal screen and the
// diagnostics of the run after it.
#pragma once

#include "kit/screen/console_screen.h"
#include "kit/screen/console_terminal.h"
#include "kit/screen/text_screen.h"

#include <cstddef>
#include <string>

class LocalConsole {
  public:
    // Takes the terminal on in_fd (keys) and out_fd (screen); false when
    // the two are not one terminal.
    bool open(int in_fd = 0, int out_fd = 1);
    // Taken and not lent out to a shell: the kit draws and reads keys.
    bool is_open() const { return terminal_.is_open(); }
    int input_fd() const { return terminal_.input_fd(); }
    int output_fd() const { return terminal_.output_fd(); }

    // Draws what differs from what the terminal already shows. The screen
    // is remembered: begin_restore() prints its caller window. While the
    // terminal has not taken the last frame, nothing more is made: the next
    // call after it has sends what changed in the meantime, in one frame.
    void render(const TextScreen &screen, bool bell);
    // The bytes render would send, taken as sent.
    std::string frame(const TextScreen &screen, bool bell);
    // The terminal's contents are unknown: the next render draws every cell.
    void invalidate() { screen_.invalidate(); }
    void set_size(int rows, int columns) { screen_.set_size(rows, columns); }
    // Seconds until render should be called again to send what waits for
    // a terminal that has stopped reading; very long when nothing waits.
    double seconds_to_retry() const;
    // Bytes of drawn frames the terminal has not taken yet.
    std::size_t waiting() const { return terminal_.waiting(); }
    long read_input(char *buf, std::size_t size) {
        return terminal_.read_input(buf, size);
    }

    // The terminal's writes as the door's wait drives them (see
    // ConsoleTerminal): the descriptor to wait on for room, and what the
    // terminal takes now of what waits (true when nothing waits).
    int write_fd() const { return terminal_.write_fd(); }
    bool flush() { return terminal_.flush(); }

    // Lends the terminal out in its normal mode (the sysop's shell), in the
    // terminal's two steps around the wait for its bytes, then takes it
    // back raw, to be drawn afresh.
    bool begin_suspend() { return terminal_.begin_suspend(); }
    void end_suspend() { terminal_.end_suspend(); }
    void resume();
    // After the door was stopped and went on: the terminal raw again (the
    // shell that had it meanwhile may have put it back in its normal mode)
    // and drawn afresh.
    void take_back();
    // The terminal has gone: nothing more is written to it or read from it.
    void detach() { terminal_.detach(); }

    // Gives the terminal back, in the terminal's steps (begin_restore with
    // the caller window of the last screen rendered); false when it is not
    // taken.
    bool begin_restore();
    void cut_output() { terminal_.cut_output(); }
    void end_restore() { terminal_.end_restore(); }
    bool queue_kept_text() { return terminal_.queue_kept_text(); }
    void end_output() { terminal_.end_output(); }
    // Restore from a signal handler: only async-signal-safe calls, and no
    // last screen (the model may be what broke).
    static void restore_from_signal(ConsoleTerminal::WaitWritable wait) {
        ConsoleTerminal::restore_from_signal(wait);
    }

    static std::string window_text(const TextScreen &screen, int columns) {
        return ConsoleScreen::window_text(screen, columns);
    }

  private:
    ConsoleTerminal terminal_;
    ConsoleScreen screen_;
    const TextScreen *last_screen_ = nullptr;
    bool bell_waiting_ = false;
};
