#include "kit/base/colour_words.h"
#include "kit/doorkit.h"
#include "kit/screen/status_line.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t flush_threshold = 4096;

bool plain_text() {
    return kit.caller.display() == ODDisplay::plain;
}

const char *display_name(ODDisplay d) {
    switch (d) {
    case ODDisplay::plain:
        return "ASCII";
    case ODDisplay::avatar:
        return "AVATAR";
    case ODDisplay::ansi:
        break;
    }
    return "ANSI";
}

void draw_status_line() {
    int minutes = kit.clock.minutes_left(kit_now());
    if (minutes != kit.shown_minutes) {
        kit.shown_minutes = minutes;
        kit.status_dirty = true;
    }
    if (!kit.status_dirty) return;
    StatusInfo info;
    info.user_name = od_control.user_name;
    info.location = od_control.user_location;
    info.node = od_control.node;
    info.minutes_left = minutes;
    info.display = display_name(kit.caller.display());
    info.security = od_control.user_security;
    info.line = kit.line_label;
    info.charset = kit.charset_label;
    ODStatusStyle style = od_control.status_style;
    kit.screen.put_status_row(24, status_row_caller(style, info), status_attr);
    kit.screen.put_status_row(25, status_row_keys(style), status_attr);
    kit.status_dirty = false;
}

} // namespace

void kit_flush() {
    if (signals_take_resize()) kit.console.invalidate();
    draw_status_line();
    kit.console.render(kit.screen, kit.screen.take_bell());
    std::string bytes = kit.caller.take();
    if (kit.remote && !bytes.empty() && !kit.remote->write(bytes) &&
        !kit.exiting)
        od_exit(1, FALSE);
}

void kit_write(std::string_view bytes) {
    if (signals_hang_up_pending()) od_exit(1, FALSE);
    kit.screen.put(bytes);
    kit.caller.text(bytes);
    if (kit.caller.pending().size() >= flush_threshold) kit_flush();
}

void kit_apply_colour(unsigned char attr) {
    kit.screen.set_attr(attr);
    kit.caller.colour(attr);
}

void od_clr_scr() {
    od_init();
    if (!od_control.user_screen_clearing) return;
    kit.screen.clear_window();
    kit.caller.clear_screen();
}

void od_set_color(int foreground, int background) {
    od_init();
    if (plain_text()) return;
    kit_apply_colour(static_cast<unsigned char>(foreground + 16 * background));
}

void od_set_cursor(int row, int column) {
    od_init();
    if (row < 1 || column < 1 || plain_text()) return;
    kit.screen.move_to(row, column);
    kit.caller.cursor(row, column);
}

void od_printf(const char *format, ...) {
    od_init();
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return;
    // Colour codes run from one backquote to the next, wherever they came
    // from: the format or an inserted value.
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t tick = rest.find('`');
        kit_write(rest.substr(0, tick));
        if (tick == std::string_view::npos) break;
        rest.remove_prefix(tick + 1);
        std::size_t end = rest.find('`');
        std::string_view code = rest.substr(0, end);
        if (!plain_text()) kit_apply_colour(colour_from_words(code));
        rest.remove_prefix(end == std::string_view::npos ? rest.size()
                                                         : end + 1);
    }
}
