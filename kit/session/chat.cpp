#include "kit/session/chat.h"

#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

namespace {

constexpr std::uint8_t banner_colour = 0x0B; // bright cyan

// A cell as the caller's terminal is sent it again: control codes the
// console shows as glyphs would be commands on a CP437 terminal; a UTF-8
// one is sent their glyphs.
char resend(const Cell &cell, const CallerEncoder &caller) {
    return cell.ch < 0x20 && !caller.utf8() ? ' ' : static_cast<char>(cell.ch);
}

bool shows(const Cell &cell) {
    return (cell.ch != ' ' && cell.ch != 0) || (cell.attr & 0x70) != 0;
}

int row_end(const TextScreen &s, int row) {
    int end = TextScreen::columns;
    while (end > 0 && !shows(s.at(row, end)))
        --end;
    return end;
}

void redraw_plain(const TextScreen &s, CallerEncoder &caller, bool may_clear) {
    if (may_clear)
        caller.clear_screen();
    else
        caller.text("\r\n");
    std::string out;
    for (int r = 1; r < s.cursor_row(); ++r) {
        for (int c = 1, end = row_end(s, r); c <= end; ++c)
            out += resend(s.at(r, c), caller);
        out += "\r\n";
    }
    for (int c = 1; c < s.cursor_column(); ++c)
        out += resend(s.at(s.cursor_row(), c), caller);
    caller.text(out);
}

} // namespace

std::string ChatWriter::key(ChatSide side, char c, int column) {
    if (side != side_ || column != column_) word_.clear();
    side_ = side;
    column_ = column;
    auto code = static_cast<unsigned char>(c);
    if (c == '\r') {
        column_ = 1;
        word_.clear();
        return "\n\r";
    }
    if (c == 8 || c == 127) {
        if (column_ == 1) return {};
        --column_;
        if (!word_.empty()) word_.pop_back();
        return "\b \b";
    }
    if (code < 0x20) return {};
    if (column_ <= width) {
        ++column_;
        if (c == ' ')
            word_.clear();
        else
            word_ += c;
        return std::string(1, c);
    }
    // The line is full.
    if (c == ' ') {
        column_ = 1;
        word_.clear();
        return "\n\r";
    }
    std::string out;
    if (!word_.empty() && word_.size() < static_cast<std::size_t>(width)) {
        std::size_t n = word_.size();
        out.append(n, '\b');
        out.append(n, ' ');
        out += "\n\r" + word_;
    } else {
        out += "\n\r";
        word_.clear();
    }
    out += c;
    word_ += c;
    column_ = static_cast<int>(word_.size()) + 1;
    return out;
}

std::uint8_t chat_colour(ChatSide side) {
    return side == ChatSide::caller ? od_control.chat_user_colour
                                    : od_control.chat_sysop_colour;
}

void caller_redraw(const TextScreen &s, CallerEncoder &caller, bool may_clear) {
    if (caller.display() == ODDisplay::plain) {
        redraw_plain(s, caller, may_clear);
        return;
    }
    if (may_clear) {
        // The clear paints in the current colour on an ANSI.SYS terminal.
        caller.colour(0x07);
        caller.clear_screen();
    }
    for (int r = 1; r <= TextScreen::window_rows; ++r) {
        int end = row_end(s, r);
        bool at = false; // the cursor stands where the next cell goes
        for (int c = 1; c <= (may_clear ? end : TextScreen::columns - 1); ++c) {
            const Cell &cell = s.at(r, c);
            if (may_clear && !shows(cell)) {
                at = false;
                continue;
            }
            if (!at) caller.cursor(r, c);
            at = true;
            caller.colour(cell.attr);
            caller.text(std::string(1, resend(cell, caller)));
        }
        if (!may_clear && shows(s.at(r, TextScreen::columns))) {
            caller.colour(s.at(r, TextScreen::columns).attr);
            caller.text(
                std::string(1, resend(s.at(r, TextScreen::columns), caller)));
        }
    }
    caller.cursor(s.cursor_row(), s.cursor_column());
    caller.colour(s.attr());
}

void kit_put_back_screen(const TextScreen &saved) {
    kit.screen = saved;
    // The saved status rows are as old as the screen: drawn again from
    // what is true now (time given in chat, say).
    kit.status_dirty = true;
    caller_redraw(saved, kit.caller, od_control.user_screen_clearing);
}

void chat_type(ChatSide side, char c) {
    std::string out = kit.chat.writer.key(side, c, kit.screen.cursor_column());
    if (out.empty()) return;
    kit_apply_colour(chat_colour(side));
    kit_write(out);
}

void chat_begin() {
    if (kit.chat.running || !kit.console.is_open()) return;
    kit.chat.running = true;
    kit.chat.over = false;
    kit.chat.saved = kit.screen;
    if (od_control.user_screen_clearing) {
        kit_apply_colour(0x07);
        kit.screen.clear_window();
        kit.caller.clear_screen();
    } else {
        kit_write("\n\r");
    }
    kit_apply_colour(banner_colour);
    kit_write("Chat with the sysop: type to talk.\n\r\n\r");
}

void chat_end() {
    if (!kit.chat.running) return;
    kit_time_active();
    kit_put_back_screen(kit.chat.saved);
    kit.chat.running = false;
}
