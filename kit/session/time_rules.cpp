// The caller's time, every rule of it in one place, over the Timekeeper's
// bookkeeping (timekeeper.h): the clock started from the drop file's limit
// (or BBSDEV.DRP's deadline), the warnings at 3, 2 and 1 minutes left and
// the end when it is used up, the inactivity warning and limit, what is no
// inactivity (a key taken, a chat, the shell), the sysop's minute more or
// less, how long a write may wait for a caller who takes nothing, and the
// next check the key wait sleeps until.
#include "kit/base/monotonic.h"
#include "kit/doorkit.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/kit_state.h"

#include <algorithm>
#include <cstdio>

namespace {

void say(const char *text) {
    kit_write(text);
    kit_flush();
}

} // namespace

// The caller's time from now: the minutes allowed, or up to a logoff
// deadline the drop file gives (by the wall clock, as the host keeps it).
void kit_time_start() {
    double seconds = od_control.user_timelimit * 60.0;
    if (auto deadline = drop_file_deadline())
        seconds = std::min(seconds, *deadline - wall_clock_seconds());
    kit.clock.start_seconds(kit_now(), seconds, od_control.inactivity);
}

void kit_time_check() {
    double now = kit_now();
    char text[128];
    while (!kit.end.due) {
        switch (kit.clock.check(now)) {
        case TimeEvent::none:
            return;
        case TimeEvent::time_warning: {
            int m = kit.clock.minutes_left(now);
            std::snprintf(text, sizeof text,
                          "\n\r\aYou have %d minute%s left.\n\r", m,
                          m == 1 ? "" : "s");
            say(text);
            break;
        }
        case TimeEvent::time_up:
            say("\n\rYour time is used up: returning you to the BBS.\n\r");
            kit_end(exit_code::time_up, false);
            return;
        case TimeEvent::idle_warning:
            std::snprintf(text, sizeof text,
                          "\n\r\aNo input for a while: press a key, or the "
                          "door closes in %d seconds.\n\r",
                          kit.clock.idle_seconds_left(now));
            say(text);
            break;
        case TimeEvent::idle_out:
            kit_idle_out();
            return;
        }
    }
}

void kit_time_active() {
    kit.clock.key_pressed(kit_now());
}

void kit_time_change(int minutes) {
    if (minutes < 0 && kit.clock.minutes_left(kit_now()) <= 1) return;
    kit.clock.add_minutes(minutes);
}

double kit_time_to_next_check(double now) {
    return kit.clock.seconds_to_next_check(now);
}

bool kit_time_allows_stall(double now) {
    if (kit.clock.idle_seconds_left(now) <= 0) {
        kit_idle_out();
        return false;
    }
    return kit.clock.minutes_left(now) > 0;
}

void kit_idle_out() {
    if (kit.end.due || kit.exiting) return;
    constexpr std::string_view text =
        "\n\rMaximum inactivity time exceeded: returning you to the BBS.\n\r";
    kit.screens.text(text);
    kit_end(exit_code::inactive, false);
}
