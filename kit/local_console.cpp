#include "kit/local_console.h"

#include "kit/ansi_codes.h"
#include "kit/cp437.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Saved for restore_from_signal, which can read nothing else safely.
struct termios saved_termios;
volatile std::sig_atomic_t terminal_taken = 0;

constexpr char enter_screen[] = "\x1b[?1049h\x1b[0m\x1b[2J\x1b[H";
constexpr char leave_screen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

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

bool LocalConsole::open() {
    if (!isatty(0) || !isatty(1)) return false;
    if (tcgetattr(0, &saved_termios) != 0) return false;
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
    if (tcsetattr(0, TCSAFLUSH, &raw) != 0) return false;
    terminal_taken = 1;
    open_ = true;
    shadow_valid_ = false;
    read_size();
    write_all(enter_screen);
    return true;
}

void LocalConsole::set_size(int rows, int columns) {
    rows_ = std::clamp(rows, 1, TextScreen::rows);
    columns_ = std::clamp(columns, 1, TextScreen::columns);
    shadow_valid_ = false;
}

void LocalConsole::read_size() {
    struct winsize ws {};
    if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        set_size(ws.ws_row, ws.ws_col);
}

bool LocalConsole::write_all(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes_sent_ += bytes.size();
    return true;
}

void LocalConsole::render(const TextScreen &screen, bool bell) {
    if (!open_) return;
    std::string out = frame(screen, bell);
    if (!out.empty()) write_all(out);
}

std::string LocalConsole::frame(const TextScreen &screen, bool bell) {
    std::string out;
    if (!shadow_valid_) {
        if (open_) read_size();
        out += "\x1b[0m\x1b[2J";
        shown_attr_ = 0x07;
        for (auto &row : shadow_)
            for (Cell &c : row)
                c = Cell{' ', 0x07};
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
        ssize_t n = ::read(0, buf, size);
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

void LocalConsole::restore() {
    if (!open_) return;
    open_ = false;
    write_all(leave_screen);
    tcsetattr(0, TCSAFLUSH, &saved_termios);
    terminal_taken = 0;
}

void LocalConsole::restore_from_signal() {
    if (!terminal_taken) return;
    ssize_t ignored = ::write(1, leave_screen, sizeof leave_screen - 1);
    (void)ignored;
    tcsetattr(0, TCSANOW, &saved_termios);
    terminal_taken = 0;
}
