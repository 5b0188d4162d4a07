#include "kit/screen/caller_encoder.h"

#include "kit/base/cp437.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr int columns = CallerScreen::columns;

std::string repeat(std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

void keep_shorter(std::string &best, std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
}

// AVATAR codes.
constexpr char av_attr[] = "\x16\x01";
constexpr char av_blink[] = "\x16\x02";
constexpr char av_up[] = "\x16\x03";
constexpr char av_down[] = "\x16\x04";
constexpr char av_left[] = "\x16\x05";
constexpr char av_right[] = "\x16\x06";
constexpr char av_goto[] = "\x16\x08";
constexpr char av_repeat = '\x19';

std::string av_colour(int from, std::uint8_t to) {
    if (from >= 0 && (from & 0x7F) == (to & 0x7F) && (to & 0x80))
        return av_blink; // only blink turns on
    // ^V^A sets the colour without blink; ^V^B adds blink.
    std::string s = av_attr;
    s += static_cast<char>(to & 0x7F);
    if (to & 0x80) s += av_blink;
    return s;
}

std::string av_position(int row, int column) {
    std::string s = av_goto;
    s += static_cast<char>(row);
    s += static_cast<char>(column);
    return s;
}

// ^V^H takes a byte each: a place past 255 is sent as 255.
std::string av_far_position(int row, int column) {
    return av_position(std::min(row, 255), std::min(column, 255));
}

// ^Y ch n costs three bytes.
std::string av_run(std::uint8_t ch, int n) {
    return std::string{av_repeat, static_cast<char>(ch), static_cast<char>(n)};
}

constexpr DisplayCodes plain_table = {
    .has_codes = false,
    .takes_utf8 = true,
    .colour = nullptr,
    .default_colour = {},
    .clear = "\x0c",
    .clear_attr = -1,
    .clear_homes = false,
    .position = nullptr,
    .far_position = nullptr,
    .up = nullptr,
    .down = nullptr,
    .left = nullptr,
    .right = nullptr,
    .repeat = nullptr,
    .min_repeat = 0,
    .max_repeat = 0,
};

// ANSI.SYS clears in the current attribute and homes the cursor; VT-style
// terminals leave the cursor where it was.
constexpr DisplayCodes ansi_table = {
    .has_codes = true,
    .takes_utf8 = true,
    .colour = sgr_change,
    .default_colour = "\x1b[0m", // from any colour the shortest way to 7
    .clear = "\x1b[2J",
    .clear_attr = -1,
    .clear_homes = false,
    .position = ansi_cursor_short,
    .far_position = ansi_cursor,
    .up = [](int n) { return ansi_move('A', n); },
    .down = [](int n) { return ansi_move('B', n); },
    .left = [](int n) { return ansi_move('D', n); },
    .right = [](int n) { return ansi_move('C', n); },
    .repeat = nullptr,
    .min_repeat = 0,
    .max_repeat = 0,
};

// An AVATAR clear (a form feed) leaves cyan on black and the cursor home.
constexpr DisplayCodes avatar_table = {
    .has_codes = true,
    .takes_utf8 = false,
    .colour = av_colour,
    .default_colour = "\x16\x01\x07",
    .clear = "\x0c",
    .clear_attr = 3,
    .clear_homes = true,
    .position = av_position,
    .far_position = av_far_position,
    .up = [](int n) { return repeat(av_up, n); },
    .down = [](int n) { return repeat(av_down, n); },
    .left = [](int n) { return repeat(av_left, n); },
    .right = [](int n) { return repeat(av_right, n); },
    .repeat = av_run,
    .min_repeat = 4,
    .max_repeat = 255,
};

} // namespace

const DisplayCodes &display_codes(ODDisplay display) {
    switch (display) {
    case ODDisplay::plain:
        return plain_table;
    case ODDisplay::avatar:
        return avatar_table;
    case ODDisplay::ansi:
        break;
    }
    return ansi_table;
}

void CallerEncoder::set_display(ODDisplay display) {
    paint();
    display_ = display;
    codes_ = &display_codes(display);
}

void CallerEncoder::set_rows(int rows) {
    term_.reset(rows);
    as_written_ = true;
    canvas_.close();
}

void CallerEncoder::colour(std::uint8_t attr) {
    if (!codes_->has_codes) return;
    attr_ = attr;
}

void CallerEncoder::default_colour() {
    if (!codes_->has_codes || attr_ < 0) return;
    paint();
    attr_ = 0x07;
    if (term_.attr() == attr_) return; // a reset already put it there
    out_ += codes_->default_colour;
    term_.set_attr(attr_);
}

void CallerEncoder::clear_screen() {
    if (!codes_->has_codes) {
        out_ += codes_->clear;
        return;
    }
    // Every screen the door draws is sent, the one the clear ends too: a
    // caller reading slowly sees each as the door drew it.
    paint();
    int blank_attr = codes_->clear_attr;
    if (blank_attr < 0) {
        // Cleared in the current attribute: the door's background first,
        // grey on black when the door has set no colour.
        if (attr_ < 0) attr_ = 0x07;
        place_colour(true);
        blank_attr = term_.attr();
    }
    // Where the clear is not known to home the cursor, the move home waits
    // for the next character, unless the cursor was home already.
    bool home =
        codes_->clear_homes || (term_.cursor_known() && !term_.wrap_pending() &&
                                term_.row() == 1 && term_.column() == 1);
    out_ += codes_->clear;
    term_.set_attr(blank_attr);
    term_.cleared(blank_attr, home);
    as_written_ = false;
    want_ = Spot{};
    canvas_.start(term_.rows());
}

void CallerEncoder::cursor(int row, int column) {
    if (!codes_->has_codes || row < 1 || column < 1) return;
    if (row <= term_.rows() && column <= columns) {
        want_ = Spot{row, column, false};
        as_written_ = false;
        return;
    }
    // Off the screen the model has: sent as asked, and where it lands is the
    // terminal's business.
    paint();
    out_ += codes_->far_position(row, column);
    send_as_written();
}

void CallerEncoder::emit(std::string &to, std::uint8_t ch) const {
    if (utf8())
        to += cp437_utf8(ch);
    else
        to += static_cast<char>(ch);
}

bool CallerEncoder::shows(std::uint8_t b) const {
    if (b >= 0x20 && b != 0x7F) return true;
    if (!utf8()) return false;
    switch (b) {
    case '\a':
    case '\b':
    case '\t':
    case '\n':
    case '\r':
        return false;
    default:
        return true;
    }
}

void CallerEncoder::bell() {
    paint();
    out_ += '\a';
}

std::string CallerEncoder::drain() {
    paint();
    if (codes_->has_codes && !as_written_) place_cursor(false);
    return std::exchange(out_, {});
}

void CallerEncoder::send_as_written() {
    as_written_ = true;
    term_.forget_cursor();
    term_.forget_cells();
}

void CallerEncoder::advance() {
    if (want_.column < columns)
        ++want_.column;
    else
        want_.wrap_pending = true;
}

void CallerEncoder::line_control(char b) {
    if (!codes_->has_codes) {
        out_ += b;
        return;
    }
    if (!as_written_ && !want_.wrap_pending) {
        if (b == '\r') {
            want_.column = 1;
            return;
        }
        if (b == '\b') {
            if (want_.column > 1) --want_.column;
            return;
        }
        if (want_.row < term_.rows()) {
            ++want_.row;
            return;
        }
    }
    // A line feed on the last row scrolls; and after a character in column
    // 80 terminals part on where all three leave the cursor. Sent as
    // written, then.
    paint();
    if (!as_written_) {
        settle_wrap();
        place_cursor(false);
    }
    // The row a scroll brings in takes the terminal's background: the
    // door's, as if every colour had been sent.
    if (b == '\n') place_colour(true);
    out_ += b;
    send_as_written();
}

std::size_t CallerEncoder::unfollowed(std::string_view rest) {
    paint();
    bool model = codes_->has_codes;
    if (model && !as_written_) {
        settle_wrap();
        place_cursor(false);
    }
    // To a UTF-8 terminal only a tab comes here: the rest goes on character
    // by character.
    if (utf8()) {
        out_ += rest.front();
        if (model) send_as_written();
        return 1;
    }
    out_.append(rest);
    if (model) {
        send_as_written();
        term_.set_attr(-1);
    }
    return rest.size();
}

void CallerEncoder::print(std::string_view chars) {
    for (std::size_t i = 0; i < chars.size();) {
        auto b = static_cast<std::uint8_t>(chars[i]);
        if (!shows(b)) {
            i += unfollowed(chars.substr(i));
        } else if (!codes_->has_codes) {
            emit(out_, b);
            ++i;
        } else if (canvas_.is_open() && gather(b)) {
            ++i;
        } else {
            i += put(chars, i);
        }
    }
}

bool CallerEncoder::gather(std::uint8_t b) {
    int rows = term_.rows();
    // On the last row a character in column 80 (or after it) scrolls
    // ANSI.SYS: from there the bytes go as they come.
    bool scrolls =
        want_.row == rows && (want_.wrap_pending || want_.column == columns);
    if (attr_ < 0 || scrolls) {
        paint();
        return false;
    }
    if (want_.wrap_pending) want_ = Spot{want_.row + 1, 1, false};
    canvas_.put(want_.row, want_.column, b, static_cast<std::uint8_t>(attr_));
    advance();
    return true;
}

void CallerEncoder::paint() {
    if (!canvas_.is_open()) return;
    canvas_.close();
    Spot door = want_;
    int door_attr = attr_;
    for (std::uint8_t colour : canvas_.passes()) {
        attr_ = colour;
        for (int r = 1; r <= canvas_.rows(); ++r) {
            std::string run;
            int from = 0;
            for (int c = 1; c <= columns; ++c) {
                const CallerCanvas::Slot &slot = canvas_.at(r, c);
                if (slot.set && canvas_.pass_of(slot) == colour) {
                    if (run.empty()) from = c;
                    run += static_cast<char>(slot.ch);
                    continue;
                }
                if (!run.empty()) paint_run(r, from, run);
                run.clear();
            }
            if (!run.empty()) paint_run(r, from, run);
        }
    }
    attr_ = door_attr;
    want_ = door;
    // The door's cursor waits after a character in column 80: so must the
    // terminal's, on the same row, which a later colour's cells have moved.
    if (!door.wrap_pending || (term_.wrap_pending() && term_.row() == door.row))
        return;
    const CallerCanvas::Slot &last = canvas_.at(door.row, columns);
    if (last.ch == ' ' && term_.blank_like(door.row, columns, last.attr))
        return; // a blank as the clear left it: settle_wrap sends it if need be
    want_ = Spot{door.row, columns, false};
    attr_ = last.attr;
    place_cursor(true);
    place_colour(last.ch == ' ');
    put_text(last.ch, 1);
    attr_ = door_attr;
    want_ = door;
}

void CallerEncoder::paint_run(int row, int column, const std::string &run) {
    want_ = Spot{row, column, false};
    for (std::size_t i = 0; i < run.size();)
        i += put(run, i);
}

// The character at i (and where the mode has a repeat code, a run of it):
// passed over where the terminal shows it already, else the cursor moved to
// it, the colour changed for it, and the text put; returns how many bytes
// it took.
std::size_t CallerEncoder::put(std::string_view chars, std::size_t i) {
    auto b = static_cast<std::uint8_t>(chars[i]);
    if (as_written_) {
        place_colour(b == ' ');
        emit(out_, b);
        return 1;
    }
    if (want_.wrap_pending) {
        if (want_.row == term_.rows()) {
            // The terminal scrolls as the character prints.
            settle_wrap();
            place_colour(b == ' ');
            emit(out_, b);
            send_as_written();
            return 1;
        }
        want_ = Spot{want_.row + 1, 1, false};
    }
    if (already_shown(b)) {
        advance();
        return 1;
    }
    int run = run_length(chars, i);
    place_cursor(true);
    place_colour(b == ' ');
    put_text(b, run);
    // Column 80 of the last row: ANSI.SYS scrolls now, others on the next
    // character. Bytes go out as written from here.
    if (term_.wrap_pending() && term_.row() == term_.rows()) send_as_written();
    return static_cast<std::size_t>(run);
}

bool CallerEncoder::already_shown(std::uint8_t b) const {
    if (attr_ < 0) return false;
    if (b == ' ' && term_.blank_like(want_.row, want_.column, attr_))
        return true;
    // A character the terminal already shows there in the door's colour
    // (the door drawing a row again) is passed over the same way; not in
    // column 80, where a skipped character would leave the wrap unsettled.
    if (want_.column == columns) return false;
    const CallerScreen::Cell *have = term_.cell(want_.row, want_.column);
    return have && have->ch == b && have->attr == attr_;
}

int CallerEncoder::run_length(std::string_view chars, std::size_t i) const {
    if (!codes_->repeat) return 1;
    auto b = chars[i];
    int room = std::min(columns - want_.column + 1, codes_->max_repeat);
    int run = 1;
    while (run < room && i + static_cast<std::size_t>(run) < chars.size() &&
           chars[i + static_cast<std::size_t>(run)] == b)
        ++run;
    return run < codes_->min_repeat ? 1 : run;
}

void CallerEncoder::put_text(std::uint8_t b, int run) {
    if (run > 1)
        out_ += codes_->repeat(b, run);
    else
        emit(out_, b);
    for (int k = 0; k < run; ++k) {
        term_.printed(b);
        advance();
    }
}

// The door's last character, a blank in column 80, was skipped: what comes
// next depends on how the terminal wraps, so the blank goes out after all.
void CallerEncoder::settle_wrap() {
    if (!want_.wrap_pending ||
        (term_.wrap_pending() && term_.row() == want_.row))
        return;
    want_.wrap_pending = false;
    place_cursor(false);
    place_colour(true);
    out_ += ' ';
    term_.printed(' ');
    want_.wrap_pending = true;
}

void CallerEncoder::place_cursor(bool for_print) {
    if (term_.cursor_known()) {
        int r = term_.row();
        if (term_.wrap_pending()) {
            if (want_.wrap_pending && want_.row == r) return;
            // The next character lands at the start of the next line on
            // every terminal.
            if (for_print && !want_.wrap_pending && want_.row == r + 1 &&
                want_.column == 1 && r < term_.rows())
                return;
        } else if (want_.row == r && want_.column == term_.column()) {
            return;
        }
    }
    out_ += move_code(want_.row, want_.column);
    term_.move_to(want_.row, want_.column);
}

// The shortest bytes that take the terminal's cursor to (row, column).
std::string CallerEncoder::move_code(int row, int column) const {
    std::string best = codes_->position(row, column);
    if (!term_.cursor_known() || term_.wrap_pending()) return best;
    int r = term_.row(), c = term_.column();
    std::string vertical;
    if (row > r) {
        vertical = codes_->down(row - r);
        // Line feeds are shorter, yet no move counts on one keeping the
        // column: a host's relay between may send each as CR LF (WWIV's
        // and ENiGMA's standard I/O do). After them the column is set
        // afresh from column 1.
        keep_shorter(best,
                     std::string(static_cast<std::size_t>(row - r), '\n') +
                         "\r" + across(row, 1, column));
    } else if (row < r) {
        vertical = codes_->up(r - row);
    }
    std::string sideways = across(row, c, column);
    keep_shorter(sideways, "\r" + across(row, 1, column));
    keep_shorter(best, vertical + sideways);
    return best;
}

// Bytes that take the cursor along row from one column to another.
std::string CallerEncoder::across(int row, int from, int to) const {
    if (from == to) return {};
    int n = std::abs(to - from);
    std::string best;
    if (to < from) {
        best = std::string(static_cast<std::size_t>(n), '\b');
        keep_shorter(best, codes_->left(n));
        return best;
    }
    best = codes_->right(n);
    // Writing the cells again, when the terminal's colour shows them as they
    // are.
    int have = term_.attr();
    std::string cells;
    bool blanks = true;
    for (int g = from; g < to && have >= 0; ++g) {
        const CallerScreen::Cell *cell = term_.cell(row, g);
        if (!cell) {
            cells.clear();
            blanks = false;
            break;
        }
        bool blank = cell->ch == ' ';
        if (blank ? !term_.blank_like(row, g, have) : cell->attr != have) {
            cells.clear();
            blanks = false;
            break;
        }
        blanks = blanks && blank;
        emit(cells, cell->ch);
    }
    if (!cells.empty()) keep_shorter(best, cells);
    if (!cells.empty() && blanks && codes_->repeat && n <= codes_->max_repeat)
        keep_shorter(best, codes_->repeat(' ', n));
    return best;
}

void CallerEncoder::place_colour(bool blank) {
    int have = term_.attr();
    if (attr_ < 0 || have == attr_) return; // the door set no colour yet
    // A blank shows only its background.
    if (blank && have >= 0 && (have & 0xF0) == (attr_ & 0xF0)) return;
    out_ += codes_->colour(have, static_cast<std::uint8_t>(attr_));
    term_.set_attr(attr_);
}
