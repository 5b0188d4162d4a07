#include "kit/dropfile/drop_file.h"

#include "dos/host.h"
#include "dos/notice.h"
#include "dos/slot.h"

#include "kit/dropfile/drop_search.h"
#include "kit/dropfile/drop_table.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <vector>

namespace {

// The drop file read at start-up, kept for the write-back at exit, and
// beside a DOOR32.SYS the files of the same caller that are written back
// too: all this file holds (drop_file_reset() starts it afresh).
struct DropFileState {
    std::optional<FoundDrop> read_at_start;
    std::vector<FoundDrop> siblings;
    std::string read_failure; // what was wrong with a drop file read strictly
};
DropFileState state;

bool is_rewritten(ODDropKind kind) {
    const DropFormat *format = drop_format(kind);
    return format && format->rewrite;
}

void write_back(const FoundDrop &drop, DoorTime used) {
    std::string bytes = drop_rewrite(drop.kind, drop.bytes, used);
    std::string what, error;
    switch (
        drop_replace_file(drop.path, drop.bytes, drop.id, bytes, what, error)) {
    case DropReplace::written:
        break;
    case DropReplace::changed:
        dos_notice((drop.path + " changed while the door ran (" + what +
                    "): the caller's time is not written back, the file is "
                    "left as it is.")
                       .c_str());
        break;
    case DropReplace::failed:
        dos_notice(("Could not write the caller's time back to " + drop.path +
                    ": " + error + " (the file is as the board left it).")
                       .c_str());
        break;
    }
}

// A text of the drop file into a setting, cut to its size.
template <std::size_t N>
void copy_setting(char (&dst)[N], std::string_view src) {
    copy_slot(dst, src.data(), src.size());
}

} // namespace

void drop_info_apply(const DropInfo &info, ODDropKind kind) {
    copy_setting(od_control.user_name, info.name);
    copy_setting(od_control.user_handle, info.alias.value_or(""));
    if (info.location) copy_setting(od_control.user_location, *info.location);
    if (info.security)
        od_control.user_security = static_cast<std::int16_t>(*info.security);
    od_control.user_timelimit = static_cast<std::int16_t>(info.minutes_left);
    od_control.user_display = info.display;
    od_control.user_rip = info.rip;
    if (info.screen_clearing)
        od_control.user_screen_clearing = *info.screen_clearing;
    if (info.page_pausing) od_control.user_page_pausing = *info.page_pausing;
    if (info.screen_length > 0)
        od_control.user_screen_length =
            static_cast<std::int16_t>(info.screen_length);
    if (info.system_name)
        copy_setting(od_control.system_name, *info.system_name);
    if (info.sysop_name) copy_setting(od_control.sysop_name, *info.sysop_name);
    if (od_control.node == 0)
        od_control.node = static_cast<std::uint16_t>(info.node);
    od_control.baud = info.baud;
    od_control.port = static_cast<std::int16_t>(info.port);
    od_control.drop_kind = kind;
    if (info.screen_width > 0)
        od_control.user_screen_width =
            static_cast<std::uint16_t>(info.screen_width);
    // The host knows this caller's terminal: its character set is taken
    // over CallerCharset, and no terminal is asked.
    if (info.charset) od_control.caller_charset = *info.charset;
    if (kind == ODDropKind::door32 || kind == ODDropKind::bbsdev) {
        od_control.comm_type = static_cast<std::int16_t>(info.comm_type);
        od_control.drop_handle = info.handle;
        // A handle given before the drop file is the HANDLE option's: it
        // stays, over line 2 and comm type 0 alike.
        if (od_control.handle_given) {
            od_control.handle_forced = true;
        } else if (info.handle_given) {
            od_control.handle = info.handle;
            od_control.handle_given = true;
        }
    }
}

bool drop_file_read() {
    state.read_at_start =
        drop_search(od_control.info_path, od_control.node, &state.read_failure);
    state.siblings.clear();
    if (!state.read_at_start) return false;
    if (state.read_at_start->kind == ODDropKind::door32)
        state.siblings = drop_siblings(*state.read_at_start);
    drop_info_apply(state.read_at_start->info, state.read_at_start->kind);
    return true;
}

const char *drop_file_failure() {
    return state.read_failure.empty() ? nullptr : state.read_failure.c_str();
}

std::optional<double> drop_file_deadline() {
    if (!state.read_at_start) return std::nullopt;
    return state.read_at_start->info.deadline;
}

std::string drop_rewrite(ODDropKind kind, std::string_view original,
                         DoorTime used) {
    if (!is_rewritten(kind)) return std::string(original);
    return drop_format(kind)->rewrite(original, used);
}

std::vector<std::string> drop_file_places() {
    std::vector<std::string> dirs;
    if (!state.read_at_start) return dirs;
    auto add = [&dirs](const std::string &path) {
        dirs.push_back(path.substr(0, path.rfind('/') + 1));
        // A link is followed: the file replaced is the one at its end.
        std::string real;
        if (dos_host().realpath(path.c_str(), real))
            dirs.push_back(real.substr(0, real.rfind('/') + 1));
    };
    const FoundDrop &drop = *state.read_at_start;
    // DOOR32.SYS: its siblings, and hangup.now beside it.
    if (is_rewritten(drop.kind) || drop.kind == ODDropKind::door32)
        add(drop.path);
    for (const FoundDrop &sibling : state.siblings)
        if (is_rewritten(sibling.kind)) add(sibling.path);
    return dirs;
}

void drop_file_hang_up_request() {
    if (!state.read_at_start) return;
    const FoundDrop &drop = *state.read_at_start;
    // Comm type 0 or 2: the caller reaches the door through the board's own
    // connection, which the door's shut-down of its line does not end.
    if (drop.kind != ODDropKind::door32 || !drop.info.synchronet ||
        drop.info.comm_type == 1)
        return;
    std::string dir = drop.path.substr(0, drop.path.rfind('/') + 1);
    std::string path = dir + "hangup.now";
    DosHost &host = dos_host();
    int fd =
        host.open(path.c_str(),
                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        dos_notice(("Could not ask the board to hang up: " + path + ": " +
                    std::strerror(errno) + ".")
                       .c_str());
        return;
    }
    host.close(fd);
}

void drop_file_write_back(int minutes_left, double seconds_left) {
    if (!state.read_at_start) return;
    if (!is_rewritten(state.read_at_start->kind) && state.siblings.empty())
        return;
    // The door's time, against the time it allowed (a MAXTIME cap lowers
    // that, not the caller's time on the board); the sysop's extra minutes
    // make it negative.
    DoorTime used;
    used.minutes_used = od_control.user_timelimit - minutes_left;
    used.seconds_used =
        od_control.user_timelimit * 60L - std::lround(seconds_left);
    if (is_rewritten(state.read_at_start->kind))
        write_back(*state.read_at_start, used);
    for (const FoundDrop &sibling : state.siblings)
        write_back(sibling, used);
}

void drop_file_reset() {
    state = DropFileState{};
}
