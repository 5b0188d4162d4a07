#include "kit/screen/local_console.h"

#include "kit/base/cp437.h"
#include "kit/base/write_all.h"
#include "kit/screen/ansi_codes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Saved for restore_from_signal, which can read nothing else safely.
struct termios saved_termios;
volatile std::sig_atomic_t terminal_taken = 0;
volatile std::sig_atomic_t terminal_in = 0, terminal_out = 1;
// Standard error while the console is up: the buffer it writes into, and
// the terminal it is given back.
volatile std::sig_atomic_t kept_stderr = -1, real_stderr = -1;

constexpr char enter_screen[] = "\x1b[?1049h\x1b[?2004h\x1b[0m\x1b[2J\x1b[H";
constexpr char leave_screen[] = "\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l";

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

// Standard error back on the terminal, and what was kept written there.
// Async-signal-safe.
void replay_stderr() {
    int buffer = kept_stderr, real = real_stderr;
    if (buffer < 0) return;
    kept_stderr = -1;
    real_stderr = -1;
    dup2(real, 2);
    close(real);
    char buf[4096];
    off_t at = 0;
    for (;;) {
        ssize_t n = pread(buffer, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 ||
            !write_all(2, std::string_view(buf, static_cast<std::size_t>(n))))
            break;
        at += n;
    }
    close(buffer);
}

// A blank shows only its background: cells that differ only in the
// foreground of a space look the same and are not sent again.
bool looks_same(const Cell &a, const Cell &b) {
    auto blank = [](const Cell &c) { return c.ch == ' ' || c.ch == 0; };
    if (blank(a) && blank(b)) return (a.attr & 0xF0) == (b.attr & 0xF0);
    return a == b;
}

// A short run of unchanged cells is cheaper to send again than to jump
// over with a cursor move (which costs 6 to 8 bytes).
constexpr int max_gap_fill = 4;

// True when cells [from, to) of a row show the same when sent again in the
// terminal's current colour.
bool gap_fills(const TextScreen &s, int row, int from, int to, int attr) {
    for (int g = from; g < to; ++g) {
        const Cell &cell = s.at(row, g);
        bool blank = cell.ch == ' ' || cell.ch == 0;
        if (blank ? (cell.attr & 0xF0) != (attr & 0xF0) : cell.attr != attr)
            return false;
    }
    return true;
}

} // namespace

bool LocalConsole::make_raw() {
    struct termios raw = saved_termios;
    // Keys come one by one with no echo and no signals; output is sent as is
    // (no LF to CR LF mapping: the kit writes its own cursor moves).
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR |
                                          INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(in_fd_, TCSAFLUSH, &raw) == 0;
}

bool LocalConsole::open(int in_fd, int out_fd) {
    if (!isatty(in_fd) || !isatty(out_fd)) return false;
    if (tcgetattr(in_fd, &saved_termios) != 0) return false;
    in_fd_ = in_fd;
    out_fd_ = out_fd;
    if (!make_raw()) return false;
    terminal_in = in_fd;
    terminal_out = out_fd;
    terminal_taken = 1;
    open_ = true;
    suspended_ = false;
    shadow_valid_ = false;
    read_size();
    write_out(enter_screen);
    keep_stderr(out_fd);
    return true;
}

void LocalConsole::suspend() {
    if (!open_ || suspended_) return;
    write_out(leave_screen);
    tcsetattr(in_fd_, TCSAFLUSH, &saved_termios);
    suspended_ = true;
}

void LocalConsole::resume() {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    make_raw();
    write_out(enter_screen);
    shadow_valid_ = false;
}

void LocalConsole::detach() {
    open_ = false;
    terminal_taken = 0;
    replay_stderr();
}

void LocalConsole::set_size(int rows, int columns) {
    rows_ = std::clamp(rows, 1, TextScreen::rows);
    columns_ = std::clamp(columns, 1, TextScreen::columns);
    shadow_valid_ = false;
}

void LocalConsole::read_size() {
    struct winsize ws {};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        set_size(ws.ws_row, ws.ws_col);
}

bool LocalConsole::write_out(std::string_view bytes) {
    if (!write_all(out_fd_, bytes)) return false;
    bytes_sent_ += bytes.size();
    return true;
}

void LocalConsole::render(const TextScreen &screen, bool bell) {
    last_screen_ = &screen;
    if (!is_open()) return;
    std::string out = frame(screen, bell);
    if (!out.empty()) write_out(out);
}

std::string LocalConsole::frame(const TextScreen &screen, bool bell) {
    std::string out;
    if (!shadow_valid_) {
        if (open_) read_size();
        out += "\x1b[0m\x1b[2J";
        shown_attr_ = 0x07;
        // Only the part the terminal shows is compared; a new size marks
        // the shadow invalid again.
        for (int r = 0; r < rows_; ++r)
            std::fill(shadow_[r], shadow_[r] + columns_, Cell{' ', 0x07});
        shown_row_ = shown_column_ = 0;
        shadow_valid_ = true;
    }
    for (int r = 1; r <= rows_; ++r) {
        for (int c = 1; c <= columns_; ++c) {
            const Cell &want = screen.at(r, c);
            Cell &have = shadow_[r - 1][c - 1];
            if (looks_same(want, have)) continue;
            if (r == shown_row_ && c > shown_column_ && shown_column_ > 0 &&
                c - shown_column_ <= max_gap_fill &&
                gap_fills(screen, r, shown_column_, c, shown_attr_))
                for (int g = shown_column_; g < c; ++g)
                    cp437_append_utf8(out, screen.at(r, g).ch);
            else if (r != shown_row_ || c != shown_column_)
                out += ansi_cursor(r, c);
            if (want.attr != shown_attr_) {
                out += sgr_for_attr(want.attr, SgrStyle::console);
                shown_attr_ = want.attr;
            }
            cp437_append_utf8(out, want.ch);
            have = want;
            shown_row_ = r;
            // After the last column the terminal's cursor position is
            // uncertain (pending wrap): move explicitly next time.
            shown_column_ = c == columns_ ? 0 : c + 1;
        }
    }
    int row = std::min(screen.cursor_row(), rows_);
    int column = std::min(screen.cursor_column(), columns_);
    if (row != shown_row_ || column != shown_column_) {
        out += ansi_cursor(row, column);
        shown_row_ = row;
        shown_column_ = column;
    }
    if (bell) out += '\a';
    return out;
}

long LocalConsole::read_input(char *buf, std::size_t size) {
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

std::string LocalConsole::window_text(const TextScreen &screen, int columns) {
    auto shows = [](const Cell &c) {
        return (c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0;
    };
    auto row_end = [&](int r) {
        int end = columns;
        while (end > 0 && !shows(screen.at(r, end)))
            --end;
        return end;
    };
    int last = TextScreen::window_rows;
    while (last > 0 && row_end(last) == 0)
        --last;
    std::string out;
    int attr = 0x07;
    for (int r = 1; r <= last; ++r) {
        for (int c = 1, end = row_end(r); c <= end; ++c) {
            const Cell &cell = screen.at(r, c);
            if (cell.attr != attr) {
                attr = cell.attr;
                out += sgr_for_attr(cell.attr, SgrStyle::console);
            }
            cp437_append_utf8(out, cell.ch);
        }
        if (attr != 0x07) {
            out += "\x1b[0m";
            attr = 0x07;
        }
        out += "\r\n";
    }
    return out;
}

void LocalConsole::restore() {
    if (!open_) return;
    open_ = false;
    std::string out = leave_screen;
    if (last_screen_) out += window_text(*last_screen_, columns_);
    write_out(out);
    tcsetattr(in_fd_, TCSAFLUSH, &saved_termios);
    terminal_taken = 0;
    replay_stderr();
}

void LocalConsole::restore_from_signal() {
    if (terminal_taken) {
        write_all(terminal_out,
                  std::string_view(leave_screen, sizeof leave_screen - 1));
        tcsetattr(terminal_in, TCSANOW, &saved_termios);
        terminal_taken = 0;
    }
    replay_stderr();
}
