/*
 * Brings the kit up once: settles the node, takes the caller's details from local defaults or a
 * drop file, opens the console, then installs the signal handlers and starts the clock. A config
 * hook may run first and call od_init again; kit.started and kit.config_done keep the nested and
 * outer calls from starting twice. A failure restores the console, prints its message and exits.
 */
#include "kit/doorkit.h"
#include "kit/drop_file.h"
#include "kit/kit_state.h"
#include "kit/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int local_minutes = 60;

void copy_setting(char *dst, std::size_t size, const char *src) {
    // Text too long is cut to leave room for the NUL: a 36-byte field keeps 35 characters. A size
    // of 0 would wrap here, so it is not allowed.
    std::size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// TASK, set by multi-node boards, names the node above every other source.
void settle_node() {
    if (const char *task = std::getenv("TASK"); task && *task)
        od_control.node = static_cast<std::int16_t>(std::atoi(task));
    // Also catches a TASK that is not a number, for which atoi gives 0.
    if (od_control.node == 0) od_control.node = 1;
}

void local_operation_defaults() {
    od_control.baud = 0;
    od_control.user_timelimit = local_minutes;
    od_control.user_display = ODDisplay::ansi;
    od_control.user_screen_clearing = true;
    if (od_control.system_name[0])
        copy_setting(od_control.user_location, sizeof od_control.user_location,
                     od_control.system_name);
    else
        copy_setting(od_control.user_location, sizeof od_control.user_location,
                     "Unknown Location");
    if (!od_control.user_name[0])
        copy_setting(od_control.user_name, sizeof od_control.user_name,
                     od_control.sysop_name[0] ? od_control.sysop_name
                                              : "Sysop");
    od_control.user_handle[0] = '\0';
}

void start_proper() {
    kit.started = true;
    settle_node();
    if (od_control.force_local) {
        local_operation_defaults();
    } else if (!drop_file_read()) {
        kit_start_failure("Unable to read door information (drop) file.");
    }
    // The cap must come before the clock takes the limit. With max_time 45, a limit of 60 becomes
    // 45 and one of 30 stays; 0 means no cap.
    if (od_control.max_time > 0 &&
        od_control.user_timelimit > od_control.max_time)
        od_control.user_timelimit = od_control.max_time;

    // Without a console a drop-file session carries on; only local mode depends on it.
    if (!kit.console.open() && od_control.force_local)
        kit_start_failure("Local mode needs a terminal: start the door from "
                          "one, or let the board start it with a drop file.");
    signals_install();
    kit.caller.set_display(od_control.user_display);
    kit.clock.start(kit_now(), od_control.user_timelimit,
                    od_control.inactivity);
    kit.screen.clear_window();
}

} // namespace

double kit_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) +
           static_cast<double>(ts.tv_nsec) / 1e9;
}

void kit_start_failure(const char *message) {
    kit.console.restore();
    std::fprintf(stderr, "%s\n", message);
    std::exit(0);
}

void od_init() {
    if (kit.started) return;
    if (od_control.config_hook && !kit.config_done) {
        // The hook reads its file and then calls od_init back for the
        // start-up proper.
        kit.config_done = true;
        od_control.config_hook();
        // A hook that called od_init back has done the start-up already; one that did not falls
        // through to it here.
        if (kit.started) return;
    }
    start_proper();
}
