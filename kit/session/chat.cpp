/*
 * Runs the conversation between sysop and caller on the door's own screen. chat_begin() saves that
 * screen, chat_type() passes each key through the writer and sends the result in the typist's
 * colour, and chat_end() puts the saved screen back.
 */
#include "kit/session/chat.h"

#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

namespace {

constexpr std::uint8_t banner_colour = 0x0B; // bright cyan

} // namespace

std::string ChatWriter::key(ChatSide side, char c, int column) {
    // After a change of typist or a cursor moved by other output, the remembered word no longer
    // ends at the cursor, so it must not be erased or carried down.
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
        // Erasing stops at column 1 and never climbs to the line above.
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
    // A word of three letters is backed over and blanked, then written again on the next line with
    // the new character, leaving column_ at 5. A word as long as the line is broken instead.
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

void kit_put_back_screen(const TextScreen &saved) {
    // The saved status rows are as old as the screen: drawn again from
    // what is true now (time given in chat, say).
    kit.status_dirty = true;
    kit.screens.put_back(saved, od_control.user_screen_clearing);
}

void chat_type(ChatSide side, char c) {
    std::string out =
        kit.chat.writer.key(side, c, kit.screens.screen().cursor_column());
    if (out.empty()) return;
    kit_apply_colour(chat_colour(side));
    kit_write(out);
}

void chat_begin() {
    // A second start would replace the saved screen with the chat itself.
    if (kit.chat.running || !kit.console.is_open()) return;
    kit.chat.running = true;
    kit.chat.over = false;
    kit.chat.saved = kit.screens.screen();
    if (od_control.user_screen_clearing) {
        kit_apply_colour(0x07);
        kit.screens.clear();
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
