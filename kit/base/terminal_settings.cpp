#include "kit/base/terminal_settings.h"

#include <csignal>
#include <unistd.h>

namespace {

// The terminals a crash puts back: the sysop's console and the caller's
// own terminal, with room to spare. A slot's settings are written before
// its descriptor, so a handler never reads half of them.
struct Slot {
    volatile std::sig_atomic_t fd = -1;
    termios saved{};
};
constexpr int slot_count = 4;
Slot slots[slot_count];

} // namespace

bool TerminalSettings::save(int fd) {
    forget();
    if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) {
        fd_ = -1;
        return false;
    }
    fd_ = fd;
    return true;
}

bool TerminalSettings::raw(RawMode mode, int when) {
    if (fd_ < 0) return false;
    termios t = saved_;
    if (mode == RawMode::keyboard) {
        // Output is sent as is (no LF to CR LF mapping: the kit writes its
        // own cursor moves); the parity settings stay as found.
        t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR |
                                            INPCK | ISTRIP | IXON);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_cflag |= CS8;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
    } else {
        // No echo, no line editing, no signals from the caller's keys, no
        // output translation: the door writes "\n\r" itself.
        cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    if (tcsetattr(fd_, when, &t) != 0) return false;
    if (slot_ < 0)
        for (int i = 0; i < slot_count; ++i)
            if (slots[i].fd < 0) {
                slots[i].saved = saved_;
                slots[i].fd = fd_;
                slot_ = i;
                break;
            }
    return true;
}

bool TerminalSettings::restore(bool flush_input) {
    if (fd_ < 0) return false;
    if (slot_ >= 0) {
        slots[slot_].fd = -1;
        slot_ = -1;
    }
    // TCSANOW, not a drain first: a terminal that has stopped reading must
    // not hold the door at its exit.
    if (flush_input) tcflush(fd_, TCIFLUSH);
    return tcsetattr(fd_, TCSANOW, &saved_) == 0;
}

bool TerminalSettings::restore_as(const termios &last) {
    if (fd_ < 0) return false;
    bool done = tcsetattr(fd_, TCSANOW, &last) == 0;
    forget();
    return done;
}

void TerminalSettings::forget() {
    if (slot_ >= 0) slots[slot_].fd = -1;
    slot_ = -1;
    fd_ = -1;
}

void terminal_settings_restore_all() {
    for (Slot &s : slots) {
        int fd = s.fd;
        if (fd < 0) continue;
        tcsetattr(fd, TCSANOW, &s.saved);
        s.fd = -1;
    }
}
