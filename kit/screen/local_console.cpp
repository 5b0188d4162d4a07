#include "kit/screen/local_console.h"

namespace {

// How often a frame that waits for the sysop's terminal is tried again.
constexpr double retry_seconds = 0.2;

} // namespace

bool LocalConsole::open(int in_fd, int out_fd) {
    if (!terminal_.open(in_fd, out_fd)) return false;
    screen_.invalidate();
    int rows, columns;
    if (terminal_.size(rows, columns)) screen_.set_size(rows, columns);
    return true;
}

std::string LocalConsole::frame(const TextScreen &screen, bool bell) {
    int rows, columns;
    if (!screen_.valid() && terminal_.taken() && terminal_.size(rows, columns))
        screen_.set_size(rows, columns);
    return screen_.frame(screen, bell);
}

void LocalConsole::render(const TextScreen &screen, bool bell) {
    last_screen_ = &screen;
    if (!is_open()) return;
    bell_waiting_ = bell_waiting_ || bell;
    // Frames are not queued behind one the terminal has not taken: the
    // queue stays one frame long, and the screen is diffed afresh once the
    // terminal reads again.
    if (!terminal_.drain()) return;
    std::string out = frame(screen, bell_waiting_);
    bell_waiting_ = false;
    terminal_.send(out);
}

double LocalConsole::seconds_to_retry() const {
    return is_open() && terminal_.waiting() > 0 ? retry_seconds : 1e9;
}

void LocalConsole::resume() {
    terminal_.resume();
    screen_.invalidate();
}

void LocalConsole::take_back() {
    if (!is_open()) return;
    terminal_.take_back();
    screen_.invalidate();
}

bool LocalConsole::begin_restore() {
    if (!terminal_.taken()) return false;
    std::string text;
    if (last_screen_)
        text = ConsoleScreen::window_text(*last_screen_, screen_.columns());
    return terminal_.begin_restore(text);
}
