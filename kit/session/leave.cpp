// Ending the door: the reason noted where it is found (kit_end), and the
// leaving itself, from the wait's loops and the od_ calls at their own
// level. A second way out found while leaving (a call on the way that
// ends the door again) gives the terminals back as a crash does and ends
// the process then and there, rather than go round the leaving again.
#include "kit/config/config_start.h"
#include "kit/doorkit.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <cstdlib>
#include <unistd.h>

void kit_end(int code, bool hang_up) {
    if (kit.end.due || kit.exiting) return;
    kit.end = {true, code, hang_up};
}

void kit_leave_if_due() {
    if (kit.end.due && !kit.exiting) kit_leave(kit.end.code, kit.end.hang_up);
}

// Leaving, step by step: the caller's last bytes (in the terminal's own
// colours again), the drop file with the door's time, the door's start
// directory, the line (dropped only on a hang-up), the sysop's terminal.
void kit_leave(int code, bool hang_up) {
    if (kit.exiting) {
        signals_restore_terminals();
        _exit(code);
    }
    kit.exiting = true;
    kit.screens.default_colour();
    kit_flush();
    // The door's time, from the clock the kit started with the time it
    // allowed.
    double now = kit_now();
    drop_file_write_back(kit.clock.minutes_left(now),
                         kit.clock.seconds_left(now));
    if (hang_up) drop_file_hang_up_request();
    config_restore_directory();
    if (kit.remote) kit.remote->close(hang_up);
    kit_console_restore(kit.console);
    std::exit(code);
}
