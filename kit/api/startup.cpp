#include "dos/dos.h"
#include "dos/notice.h"
#include "dos/slot.h"
#include "kit/base/exit_codes.h"
#include "kit/config/cmdline.h"
#include "kit/config/config_file.h"
#include "kit/config/config_start.h"
#include "kit/doorkit.h"
#include "kit/dropfile/drop_file.h"
#include "kit/dropfile/drop_search.h"
#include "kit/session/caller_line.h"
#include "kit/session/charset_probe.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// The start-up cannot go on: the message goes to the sysop, and the board
// is told nothing happened (exit_code::quit). `detail`, when given, follows
// it where the notices go: it may name the sysop's directories, which are
// not for a caller's screen.
[[noreturn]] void kit_start_failure(const char *message,
                                    const std::string &detail = {}) {
    kit_console_restore(kit.console);
    // Notices held from before the caller's line was known go to standard
    // error, unless it may be the caller's line.
    bool to_stderr = od_control.force_local || !stderr_may_be_a_line();
    dos_release_notices(to_stderr ? dos_notice_to_stderr : nullptr);
    std::fprintf(stderr, "%s\n", message);
    if (to_stderr && !detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    std::exit(exit_code::quit);
}

constexpr int local_minutes = 60;
constexpr int most_minutes = 32767;

void copy_setting(char *dst, std::size_t size, const char *src) {
    copy_slot(dst, size, src, size - 1);
}

// A BPS rate and port given before the configuration file is read (the
// command line) are forced on whatever the drop file says. PORT 0 is the
// same as no PORT.
void note_forced_line() {
    if (od_control.baud != 0 && od_control.baud != 1)
        od_control.forced_baud = od_control.baud;
    if (od_control.port != 0) {
        od_control.forced_port = od_control.port;
        od_control.forced_port_set = true;
    }
}

// TASK, set by multi-node boards, names the node above every other source
// (the configuration file's Node, then the NODE option, both already in
// od_control.node). Still 0 here: the drop file may say, else node 1. A
// TASK that names no node (0, or no number at all) is passed over, so the
// sources below it still count; one that is no number is said.
void settle_node() {
    const char *task = std::getenv("TASK");
    if (!task || !*task) return;
    char *end = nullptr;
    long long n = std::strtoll(task, &end, 10);
    auto node = static_cast<std::uint16_t>(n);
    if (end == task) {
        dos_notice(
            (std::string("TASK=") + task + " is no node number: passed over")
                .c_str());
        return;
    }
    if (node != 0) od_control.node = node;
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

// The caller information: local operation's defaults, the custom drop file
// read with the configuration file, or the board's standard drop file.
void read_caller_information() {
    if (od_control.force_local) {
        local_operation_defaults();
        return;
    }
    if (od_control.drop_kind == ODDropKind::custom) {
        custom_drop_start();
        return;
    }
    od_control.user_display = ODDisplay::plain; // the drop file says
    // Clearing is allowed unless the drop file forbids it (DOOR32.SYS and
    // others do not say).
    od_control.user_screen_clearing = true;
    if (!drop_file_read()) {
        if (const char *failure = drop_file_failure())
            kit_start_failure(failure);
        kit_start_failure("Unable to read door information (drop) file.",
                          drop_search_places(od_control.info_path));
    }
}

void apply_forced_line() {
    if (od_control.forced_port_set) od_control.port = od_control.forced_port;
    if (od_control.forced_baud != 0 && od_control.baud != 0)
        od_control.baud = od_control.forced_baud;
}

constexpr int most_max_time = 1440; // a longer cap is no cap

void limit_time() {
    if (od_control.max_time > 0 && od_control.max_time <= most_max_time &&
        od_control.user_timelimit > od_control.max_time)
        od_control.user_timelimit = od_control.max_time;
    if (od_control.user_timelimit < 0) od_control.user_timelimit = 0;
    if (od_control.user_timelimit > most_minutes)
        od_control.user_timelimit = most_minutes;
}

// The line to the caller, then the sysop's console beside it: the terminal
// on standard input and output, unless that is the caller's (the caller on
// standard input and output, or a line that reaches the same terminal).
// True when the terminal on the line can be asked where its cursor is.
bool open_caller_line_and_console() {
    CallerLine line;
    std::string error;
    if (!caller_line_open(od_control, line, error))
        kit_start_failure(error.c_str());
    // Standard error is now off the caller's line: the notices held so far
    // go where the later ones go.
    dos_release_notices(dos_notice_to_stderr);
    if (!line.notice.empty()) std::fprintf(stderr, "%s\n", line.notice.c_str());
    bool callers_terminal = line.on_stdio || caller_line_reaches(line, 0) ||
                            caller_line_reaches(line, 1);
    kit.remote = std::move(line.remote);
    kit.line_label = line.label;
    if (callers_terminal) return line.can_probe;
    if (!kit.console.open() && !kit.remote)
        kit_start_failure("Local mode needs a terminal: start the door from "
                          "one, or let the board start it with a drop file.");
    // Beside a remote caller, the console's own hang-up (its terminal
    // closed) is not the caller's.
    if (kit.remote && kit.console.is_open())
        signals_console_beside_caller(kit.console.input_fd());
    return line.can_probe;
}

// The remote caller's character set: CallerCharset's, CP437 for an AVATAR
// terminal, and with Auto what an ANSI terminal on a socket or serial line
// answers. The local console is Unicode whatever it is.
void settle_charset(bool can_probe) {
    ODCharset want = od_control.caller_charset;
    if (!kit.remote) {
        // A host that names a local caller's set has it named too.
        if (od_control.drop_kind == ODDropKind::bbsdev &&
            want == ODCharset::utf8)
            kit.charset_label = "UTF-8";
        return;
    }
    if (want == ODCharset::cp437) return;
    ODCharset use = ODCharset::cp437;
    std::string typed;
    if (od_control.user_display == ODDisplay::avatar) {
        use = ODCharset::cp437;
    } else if (want == ODCharset::utf8) {
        use = ODCharset::utf8;
    } else if (od_control.user_display == ODDisplay::ansi && can_probe) {
        ProbeResult probe = charset_probe(*kit.remote, charset_probe_patience);
        use = probe.charset;
        typed = std::move(probe.typed);
    }
    kit.screens.set_charset(use);
    kit.caller_keys.set_utf8(use == ODCharset::utf8);
    kit.charset_label = use == ODCharset::utf8 ? "UTF-8" : "CP437";
    // Keys typed while the probe waited are the door's.
    std::string keys;
    kit.caller_keys.feed(typed, keys);
    for (char c : keys)
        kit_queue_key(c);
}

// Where od_init leaves the door (its start directory, or the configured
// door directory): the sysop's shell starts there.
void note_door_directory() {
    kit.door_directory = dos_host_cwd();
}

void start_proper() {
    config_fill_defaults(od_control);
    if (od_control.personality_hook) od_control.personality_hook();
    settle_node();
    read_caller_information();
    if (od_control.node == 0) od_control.node = 1;
    apply_forced_line();
    limit_time();
    bool can_probe = open_caller_line_and_console();
    signals_install();
    kit.screens.start(od_control.user_display, od_control.user_screen_length);
    settle_charset(can_probe);
    kit_time_start();
    kit.phase = StartPhase::running;
}

// Started with no options, the door sets no configuration hook, and a
// door.cfg beside it is not read: a sysop who wrote a setting in it would
// not guess why it changes nothing. (A sample left as it is, all comments,
// changes nothing either way.)
void note_config_not_read() {
    if (od_control.config_hook || od_control.force_local) return;
    std::string bytes;
    if (!dos_read_file("door.cfg", config_most_bytes, bytes) ||
        !config_has_settings(bytes))
        return;
    dos_notice("door.cfg is here but not read: the door reads it only when "
               "started with options (-NODE 1, say).");
}

} // namespace

void od_init() {
    if (kit.phase != StartPhase::before) return;
    // From here on a kit call made inside the configuration hook (a door's
    // config_callback) does not start the kit again.
    kit.phase = StartPhase::starting;
    // The notices of the DOS layer and the kit's readers go to standard
    // error, which the console keeps until the door's screen is gone. Until
    // the caller's line is open they are held: standard error may be that
    // line (a host's pseudo-terminal), and then they go elsewhere.
    dos_hold_notices();
    note_forced_line();
    note_config_not_read();
    od_control.comm_type = -1; // only a DOOR32.SYS says otherwise
    config_fill_words(od_control);
    // The hook reads its file; what it read for after the start-up is
    // applied below, once the drop file has been read.
    if (od_control.config_hook) od_control.config_hook();
    if (const char *failure = config_start_failure())
        kit_start_failure(failure);
    start_proper();
    config_after_start();
    note_door_directory();
}

void od_parse_cmd_line(int argc, char *argv[]) {
    std::string out;
    CmdlineEnd end = cmdline_read(argc, argv, od_control, kit.config_name, out);
    if (end == CmdlineEnd::go_on) return;
    if (end == CmdlineEnd::too_long) kit_start_failure(out.c_str());
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::exit(end == CmdlineEnd::help ? exit_code::help
                                      : exit_code::command_line);
}
