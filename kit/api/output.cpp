#include "kit/base/colour_words.h"
#include "kit/doorkit.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool plain_text() {
    return kit.screens.display() == ODDisplay::plain;
}

} // namespace

void od_clr_scr() {
    od_init();
    // The door draws its screen afresh from here, whether or not the
    // caller's settings let the clear go out.
    file_watch::screen_cleared();
    if (!od_control.user_screen_clearing) return;
    kit.screens.clear();
}

void od_set_color(int foreground, int background) {
    od_init();
    if (plain_text()) return;
    kit_apply_colour(static_cast<unsigned char>(foreground + 16 * background));
}

void od_set_cursor(int row, int column) {
    od_init();
    if (row < 1 || column < 1 || plain_text()) return;
    kit.screens.cursor(row, column);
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
    // A write the caller did not take, a hang-up signal: the door ends.
    kit_leave_if_due();
}
