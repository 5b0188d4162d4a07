// DORINFO1.DEF and DORINFO<n>.DEF (RBBS, QuickBBS, RemoteAccess).
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

namespace {
enum Line : std::size_t {
    system_line = 1,
    sysop_first = 2,
    sysop_last = 3,
    port_line = 4,
    baud_line = 5,
    first_name = 7,
    last_name = 8,
    location_line = 9,
    graphics_line = 10,
    security_line = 11,
    minutes_line = 12,
};
} // namespace

std::optional<DropInfo> read_dorinfo(std::string_view bytes, int n) {
    const DropLines lines(bytes);
    if (!lines.valid() || !ascii_starts_with(lines.trimmed(port_line), "COM"))
        return std::nullopt;
    auto com = com_number(lines.line(port_line));
    auto minutes = leading_number(lines.line(minutes_line));
    DropInfo info;
    info.name = join_name(lines.line(first_name), lines.line(last_name));
    if (!com || !minutes || info.name.empty()) return std::nullopt;

    info.minutes_left = minutes_setting(*minutes);
    if (auto s = lines.trimmed(system_line); !s.empty())
        info.system_name = std::string(s);
    if (auto s = join_name(lines.line(sysop_first), lines.line(sysop_last));
        !s.empty())
        info.sysop_name = s;
    // "38400 BAUD,N,8,1", "0 BAUD,N,8,1" or a bare number. Some hosts keep
    // the configured port for a local caller and say 0 BPS.
    info.baud = clamp_to(leading_number(lines.line(baud_line)).value_or(0), 0,
                         INT32_MAX);
    if (*com == 0 || info.baud == 0)
        info.baud = 0;
    else
        info.port = *com - 1;
    info.location = std::string(lines.trimmed(location_line));
    // 1 is ANSI everywhere; 2 is ANSI to RBBS-style hosts and AVATAR to
    // RemoteAccess-style ones, and the file does not say which wrote it:
    // ANSI is what both kinds of caller can read. 3 is RIP.
    auto graphics = leading_number(lines.line(graphics_line)).value_or(0);
    if (graphics >= 1 && graphics <= 3) info.display = ODDisplay::ansi;
    info.rip = graphics == 3;
    if (auto s = leading_number(lines.line(security_line)))
        info.security = clamp_to(*s, INT16_MIN, INT16_MAX);
    info.node = n;
    return info;
}
