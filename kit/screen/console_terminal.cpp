#include "kit/screen/console_terminal.h"

#include "kit/base/monotonic.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read by restore_from_signal, which can read nothing else safely.
volatile std::sig_atomic_t terminal_taken = 0;
volatile std::sig_atomic_t terminal_write = -1;
// Standard error while the console is up: the buffer it writes into, and
// the terminal it is given back.
volatile std::sig_atomic_t kept_stderr = -1, real_stderr = -1;

// The alternate screen cleared in grey on black by name, as the first
// frame draws it, so a light terminal shows no white before that frame.
constexpr char enter_screen[] =
    "\x1b[?1049h\x1b[?2004h\x1b[0;37;40m\x1b[2J\x1b[H";
// CAN first: it ends an escape sequence the terminal may be half-way
// through when the rest of it was never sent.
constexpr char leave_screen_bytes[] =
    "\x18\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l";

// Writes to a non-blocking descriptor what it takes, waiting for it with
// `wait` (when given) until `deadline` (monotonic_ms). The bytes written;
// async-signal-safe when `wait` is.
std::size_t write_until(int fd, const char *p, std::size_t n,
                        long long deadline,
                        ConsoleTerminal::WaitWritable wait) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, p + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        long long left = deadline - monotonic_ms();
        if (!wait || left <= 0 || !wait(fd, static_cast<int>(left))) break;
    }
    return done;
}

bool same_terminal(int a, int b) {
    struct stat sa {
    }, sb{};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
           sa.st_rdev == sb.st_rdev;
}

// Standard error into a buffer while it shares the terminal with the door's
// screen.
void keep_stderr(int out_fd) {
    if (kept_stderr >= 0 || !same_terminal(2, out_fd)) return;
    int buffer = memfd_create("velnora-stderr", MFD_CLOEXEC);
    if (buffer < 0) return;
    int real = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || dup2(buffer, 2) < 0) {
        if (real >= 0) close(real);
        close(buffer);
        return;
    }
    real_stderr = real;
    kept_stderr = buffer;
}

// Standard error back on the terminal; the buffer of what it said
// meanwhile, to be shown (-1 when none was kept). Async-signal-safe.
int stderr_back() {
    int buffer = kept_stderr, real = real_stderr;
    if (buffer < 0) return -1;
    kept_stderr = -1;
    real_stderr = -1;
    dup2(real, 2);
    close(real);
    return buffer;
}

// Standard error back on the terminal, and what was kept written there
// through `to` (the terminal's non-blocking descriptor, or -1 for standard
// error itself) until `deadline`. Async-signal-safe when `wait` is.
void replay_stderr(int to, long long deadline,
                   ConsoleTerminal::WaitWritable wait) {
    int buffer = stderr_back();
    if (buffer < 0) return;
    if (to < 0) to = 2;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(buffer, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (write_until(to, buf, static_cast<std::size_t>(n), deadline, wait) <
            static_cast<std::size_t>(n))
            break;
        at += n;
    }
    close(buffer);
}

} // namespace

ConsoleTerminal::~ConsoleTerminal() {
    end_output();
}

bool ConsoleTerminal::open(int in_fd, int out_fd) {
    // Keys from one terminal and the screen on another is no console: a
    // terminal the door was handed on standard input only (WWIV's socket
    // mode leaves wwivd's own there) is not the sysop's.
    if (!same_terminal(in_fd, out_fd)) return false;
    if (!settings_.save(in_fd)) return false;
    in_fd_ = in_fd;
    out_fd_ = out_fd;
    if (!settings_.raw(RawMode::keyboard, TCSAFLUSH)) return false;
    // A file description of our own, so non-blocking mode never reaches the
    // shell's (or the board's) copy of the terminal; without /proc the
    // shared one is changed and put back when the terminal is let go.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", out_fd);
    write_fd_ = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (write_fd_ < 0) {
        write_fd_ = fcntl(out_fd, F_DUPFD_CLOEXEC, 3);
        int flags = write_fd_ >= 0 ? fcntl(write_fd_, F_GETFL) : -1;
        if (flags >= 0 && fcntl(write_fd_, F_SETFL, flags | O_NONBLOCK) == 0)
            shared_flags_ = flags;
    }
    if (write_fd_ < 0) {
        settings_.restore(true);
        return false;
    }
    terminal_write = write_fd_;
    terminal_taken = 1;
    open_ = true;
    suspended_ = false;
    pending_.clear();
    pending_at_ = 0;
    send(enter_screen);
    keep_stderr(out_fd);
    return true;
}

bool ConsoleTerminal::size(int &rows, int &columns) const {
    struct winsize ws {};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 ||
        ws.ws_col == 0)
        return false;
    rows = ws.ws_row;
    columns = ws.ws_col;
    return true;
}

void ConsoleTerminal::send(std::string_view bytes) {
    if (!open_ || bytes.empty()) return;
    pending_.append(bytes);
    drain();
}

bool ConsoleTerminal::drain() {
    if (!open_ || waiting() == 0) {
        pending_.clear();
        pending_at_ = 0;
        return true;
    }
    return flush();
}

bool ConsoleTerminal::flush() {
    if (write_fd_ >= 0 && waiting() > 0)
        pending_at_ += write_until(write_fd_, pending_.data() + pending_at_,
                                   waiting(), 0, nullptr);
    if (waiting() > 0) return false;
    pending_.clear();
    pending_at_ = 0;
    return true;
}

void ConsoleTerminal::leave_screen() {
    // A frame the terminal has not taken is of no use now: the screen it
    // was for is being left.
    const char *bytes = leave_screen_bytes;
    if (waiting() == 0) ++bytes; // nothing half-sent: no CAN needed
    pending_.assign(bytes);
    pending_at_ = 0;
}

bool ConsoleTerminal::begin_suspend() {
    if (!open_ || suspended_) return false;
    leave_screen();
    flush();
    return true;
}

void ConsoleTerminal::end_suspend() {
    if (!open_ || suspended_) return;
    pending_.clear();
    pending_at_ = 0;
    settings_.restore(true);
    suspended_ = true;
}

void ConsoleTerminal::resume() {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    settings_.raw(RawMode::keyboard, TCSAFLUSH);
    send(enter_screen);
}

void ConsoleTerminal::take_back() {
    if (!is_open()) return;
    settings_.raw(RawMode::keyboard);
    send(enter_screen);
}

void ConsoleTerminal::release_output() {
    if (write_fd_ < 0) return;
    if (shared_flags_ >= 0) fcntl(write_fd_, F_SETFL, shared_flags_);
    ::close(write_fd_);
    write_fd_ = -1;
    shared_flags_ = -1;
}

void ConsoleTerminal::detach() {
    open_ = false;
    terminal_taken = 0;
    terminal_write = -1;
    settings_.forget();
    pending_.clear();
    pending_at_ = 0;
    // Standard error is no terminal the door waits for now.
    replay_stderr(-1, 0, nullptr);
    release_output();
}

bool ConsoleTerminal::begin_restore(std::string_view normal_screen) {
    if (!open_) return false;
    leave_screen();
    pending_.append(normal_screen);
    flush();
    return true;
}

void ConsoleTerminal::cut_output() {
    // A serial terminal that never took its output: what is queued in the
    // driver goes, so the way back to the normal screen can get through.
    tcflush(write_fd_, TCOFLUSH);
    leave_screen();
    flush();
}

void ConsoleTerminal::end_restore() {
    pending_.clear();
    pending_at_ = 0;
    open_ = false;
    terminal_taken = 0;
    terminal_write = -1;
    settings_.restore(true);
    kept_text_ = stderr_back();
    kept_at_ = 0;
}

bool ConsoleTerminal::queue_kept_text() {
    if (kept_text_ < 0 || waiting() > 0) return false;
    char buf[4096];
    ssize_t n;
    do
        n = pread(kept_text_, buf, sizeof buf, kept_at_);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        close(kept_text_);
        kept_text_ = -1;
        return false;
    }
    kept_at_ += n;
    pending_.assign(buf, static_cast<std::size_t>(n));
    pending_at_ = 0;
    return true;
}

void ConsoleTerminal::end_output() {
    if (kept_text_ >= 0) close(kept_text_);
    kept_text_ = -1;
    pending_.clear();
    pending_at_ = 0;
    release_output();
}

void ConsoleTerminal::restore_from_signal(WaitWritable wait) {
    long long deadline = monotonic_ms() + signal_wait_ms;
    if (terminal_taken && terminal_write >= 0)
        write_until(terminal_write, leave_screen_bytes,
                    sizeof leave_screen_bytes - 1, deadline, wait);
    terminal_taken = 0;
    terminal_settings_restore_all();
    replay_stderr(terminal_write, deadline, wait);
}

long ConsoleTerminal::read_input(char *buf, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(in_fd_, buf, size);
        if (n > 0) {
            empty_reads_ = 0;
            return n;
        }
        if (n == 0) {
            // Raw mode with VMIN 0 reads 0 when nothing is there; after poll
            // said "ready" again and again, the terminal has gone.
            return ++empty_reads_ >= 3 ? -1 : 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}
