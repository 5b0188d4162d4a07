// Ending the door: the reasons noted on the way, and the leaving itself.
#include "kit/config/config_start.h"
#include "kit/doorkit.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/kit_state.h"

#include <cstdlib>
#include <unistd.h>

void kit_end(int code, bool hang_up) {
    if (kit.end.due || kit.exiting) return;
    kit.end = {true, code, hang_up};
}

void kit_idle_out() {
    if (kit.end.due || kit.exiting) return;
    constexpr std::string_view text =
        "\n\rMaximum inactivity time exceeded: returning you to the BBS.\n\r";
    kit.screens.text(text);
    kit_end(exit_code::inactive, false);
}

void kit_leave_if_due() {
    if (kit.end.due && !kit.exiting) kit_leave(kit.end.code, kit.end.hang_up);
}

// Leaving, step by step: the caller's last bytes (in the terminal's own
// colours again), the drop file with the door's time, the door's start
// directory, the line (dropped only on a hang-up), the sysop's terminal.
void kit_leave(int code, bool hang_up) {
    if (kit.exiting) _exit(code); // a failure while leaving: do not loop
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
