// DOOR32.SYS: the only drop file that can hand over the caller's socket.
#include "dos/ascii.h"
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

namespace {
enum Line : std::size_t {
    comm_line = 1, // 0 local (standard input and output), 1 serial, 2 telnet
    handle_line = 2,
    baud_line = 3,
    bbsid_line = 4,
    name_line = 6,
    alias_line = 7,
    security_line = 8,
    minutes_line = 9,
    emulation_line = 10, // 0 ASCII, 1 ANSI, 2 AVATAR, 3 RIP, 4 best
    node_line = 11,
};

bool written_by_wwiv(std::string_view bbsid) {
    return bbsid.size() > 5 && bbsid.substr(0, 5) == "WWIV " &&
           bbsid[5] >= '0' && bbsid[5] <= '9';
}
} // namespace

std::optional<DropInfo> read_door32(std::string_view bytes) {
    const DropLines lines(bytes);
    if (!lines.valid()) return std::nullopt;
    auto comm = leading_number(lines.line(comm_line));
    auto handle = leading_number(lines.line(handle_line));
    auto minutes = leading_number(lines.line(minutes_line));
    std::string alias(lines.trimmed(alias_line));
    DropInfo info;
    info.name = lines.trimmed(name_line);
    if (info.name.empty()) {
        info.name = alias;
        info.name_is_alias = true;
    }
    if (!comm || *comm < 0 || *comm > 2 || !handle || !minutes ||
        info.name.empty())
        return std::nullopt;

    info.comm_type = static_cast<int>(*comm);
    info.handle = *handle;
    info.handle_given = true;
    info.baud = clamp_to(leading_number(lines.line(baud_line)).value_or(0), 0,
                         INT32_MAX);
    if (!alias.empty()) info.alias = alias;
    if (auto s = leading_number(lines.line(security_line)))
        info.security = clamp_to(*s, INT16_MIN, INT16_MAX);
    // WWIV writes seconds where the format asks for minutes. Its line 4 is
    // "WWIV " and the version ("WWIV 5.9.0"); a board's name there (ENiGMA
    // writes one: "wwiv", "WWIV Classic") is no WWIV.
    std::int64_t m = *minutes;
    if (written_by_wwiv(lines.trimmed(bbsid_line))) m /= 60;
    info.synchronet =
        ascii_starts_with(lines.trimmed(bbsid_line), "Synchronet");
    info.minutes_left = minutes_setting(m);
    switch (leading_number(lines.line(emulation_line)).value_or(0)) {
    case 1:
    case 4:
        info.display = ODDisplay::ansi;
        break;
    case 2:
        info.display = ODDisplay::avatar;
        break;
    case 3:
        info.display = ODDisplay::ansi;
        info.rip = true;
        break;
    default:
        break;
    }
    info.node =
        clamp_to(leading_number(lines.line(node_line)).value_or(0), 0, 65535);
    return info;
}
