// CALLINFO.BBS (Wildcat!).
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

namespace {
// Reads a CALLINFO.BBS into a DropInfo, taking each setting from a fixed line counted from 1. A
// speed code, a minutes figure and a name are required, or the result is nullopt; the other
// settings fall back to defaults. Whether the caller is local is settled before the speed and
// port, because a local caller must keep baud 0.
enum Line : std::size_t {
    name_line = 1,
    speed_line = 2,
    location_line = 3,
    security_line = 4,
    minutes_line = 5,
    colour_line = 6,
    length_line = 23,
    where_line = 28, // LOCAL or REMOTE
    port_line = 29,
    dte_line = 31,
    node_line = 35,
};

constexpr int local_speed_code = 5;

// Line 2's speed codes; 5 is a local caller, 6 Synchronet's 38400.
std::int32_t speed_of_code(std::int64_t code) {
    switch (code) {
    case 0:
        return 2400;
    case 1:
        return 300;
    case 2:
        return 1200;
    case 3:
        return 9600;
    case 4:
        return 19200;
    case 6:
        return 38400;
    // Code 5 and unknown codes give 0, which read_callinfo turns into 38400 for a remote caller.
    default:
        return 0;
    }
}
} // namespace

std::optional<DropInfo> read_callinfo(std::string_view bytes) {
    const DropLines lines(bytes);
    if (!lines.valid()) return std::nullopt;
    auto code = leading_number(lines.line(speed_line));
    auto minutes = leading_number(lines.line(minutes_line));
    DropInfo info;
    info.name = lines.trimmed(name_line);
    if (!code || !minutes || info.name.empty()) return std::nullopt;

    info.minutes_left = minutes_setting(*minutes);
    info.location = std::string(lines.trimmed(location_line));
    if (auto s = leading_number(lines.line(security_line)))
        info.security = clamp_to(*s, INT16_MIN, INT16_MAX);
    if (ascii_starts_with(lines.trimmed(colour_line), "COLOR"))
        info.display = ODDisplay::ansi;
    info.screen_length =
        clamp_to(leading_number(lines.line(length_line)).value_or(0), 0, 255);

    std::string_view where = lines.trimmed(where_line);
    bool local =
        ascii_starts_with(where, "LOCAL") ||
        (!ascii_starts_with(where, "REMOTE") && *code == local_speed_code);
    auto com = com_number(lines.line(port_line)); // "COM2" or a bare 2
    // Port 0 outranks even REMOTE.
    if (com && *com == 0) local = true;
    if (!local) {
        auto dte = leading_number(lines.line(dte_line)).value_or(0);
        info.baud =
            dte > 0 ? clamp_to(dte, 0, INT32_MAX) : speed_of_code(*code);
        // Left at 0, the baud would mark this remote caller as local.
        if (info.baud == 0) info.baud = 38400; // remote at an unknown rate
        if (com) info.port = *com - 1;
    }
    info.node =
        clamp_to(leading_number(lines.line(node_line)).value_or(0), 0, 65535);
    return info;
}
