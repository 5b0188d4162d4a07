#include "kit/screen/screen_writer.h"

#include "kit/screen/caller_redraw.h"

namespace {

// The bytes both screens follow as moves of their cursor.
bool line_control(std::uint8_t b) {
    return b == '\a' || b == '\b' || b == '\t' || b == '\n' || b == '\r';
}

} // namespace

void ScreenWriter::start(ODDisplay display, int rows) {
    caller_.set_display(display);
    caller_.set_rows(rows);
    screen_.clear_window();
}

void ScreenWriter::text(std::string_view bytes) {
    // The caller has had the bytes before `caller_from` (the rest of a
    // write taken as written).
    std::size_t caller_from = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        bool to_caller = i >= caller_from;
        if (line_control(b)) {
            switch (b) {
            case '\a':
                screen_.bell();
                if (to_caller) caller_.bell();
                break;
            case '\b':
                screen_.backspace();
                if (to_caller) caller_.backspace();
                break;
            case '\t':
                screen_.tab();
                if (to_caller)
                    caller_from = i + caller_.unfollowed(bytes.substr(i));
                break;
            case '\n':
                screen_.line_feed();
                if (to_caller) caller_.line_feed();
                break;
            default:
                screen_.carriage_return();
                if (to_caller) caller_.carriage_return();
                break;
            }
            ++i;
            continue;
        }
        if (to_caller && !caller_.shows(b))
            caller_from = i + caller_.unfollowed(bytes.substr(i));
        // A run of characters, up to the next line control or the next byte
        // the caller's terminal does not show.
        std::size_t end = i;
        while (end < bytes.size()) {
            auto e = static_cast<std::uint8_t>(bytes[end]);
            if (line_control(e)) break;
            if (end >= caller_from && !caller_.shows(e) && end > i) break;
            screen_.print(e);
            ++end;
        }
        if (i >= caller_from) caller_.print(bytes.substr(i, end - i));
        i = end;
    }
}

void ScreenWriter::colour(std::uint8_t attr) {
    screen_.set_attr(attr);
    caller_.colour(attr);
}

void ScreenWriter::cursor(int row, int column) {
    if (row < 1 || column < 1) return; // no place on either screen
    screen_.move_to(row, column);
    caller_.cursor(row, column);
}

void ScreenWriter::clear() {
    screen_.clear_window();
    caller_.clear_screen();
}

void ScreenWriter::put_back(const TextScreen &saved, bool may_clear) {
    screen_ = saved;
    caller_redraw(saved, caller_, may_clear);
}
