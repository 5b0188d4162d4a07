// The door's writes and colours through the screen writer (kit.screens),
// the status line drawn onto the console's rows, and the flush: the
// console's frame drawn and the caller's bytes sent.
#include "kit/doorkit.h"
#include "kit/screen/status_line.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

namespace {

constexpr std::size_t flush_threshold = 4096;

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
    info.display = display_name(kit.screens.display());
    info.security = od_control.user_security;
    info.line = kit.line_label;
    info.charset = kit.charset_label;
    ODStatusStyle style = od_control.status_style;
    kit.screens.status_row(24, status_row_caller(style, info), status_attr);
    kit.screens.status_row(25, status_row_keys(style), status_attr);
    kit.status_dirty = false;
}

} // namespace

void kit_draw_console() {
    if (signals_take_resize()) kit.console.invalidate();
    if (signals_take_continue()) kit.console.take_back();
    draw_status_line();
    kit.console.render(kit.screens.screen(), kit.screens.take_bell());
}

void kit_flush() {
    kit_draw_console();
    std::string bytes = kit.screens.drain_caller();
    if (kit.remote && !bytes.empty() && !kit_send(bytes))
        kit_end(exit_code::carrier_lost, false);
}

void kit_write(std::string_view bytes) {
    if (signals_hang_up_pending()) kit_end(exit_code::carrier_lost, false);
    // Once the door is to end, nothing more is shown before it leaves.
    if (kit.end.due && !kit.exiting) return;
    ++kit.writes;
    kit.screens.text(bytes);
    if (kit.screens.caller_pending().size() >= flush_threshold) kit_flush();
}

void kit_apply_colour(unsigned char attr) {
    kit.screens.colour(attr);
}
