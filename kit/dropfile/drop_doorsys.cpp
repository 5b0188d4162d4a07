// DOOR.SYS: the 52-line layout, and the 31-line one that ends after the
// download limit (or pads the rest with empty lines).
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

#include <algorithm>

namespace {
enum Line : std::size_t {
    port_line = 1,
    baud_line = 2,
    node_line = 4,
    name_line = 10,
    location_line = 11,
    security_line = 15,
    seconds_line = 18,
    minutes_line = 19,
    graphics_line = 20,
    length_line = 21,
    sysop_line = 35,
    alias_line = 36,
};
// Line 18's new seconds: the board's figure less the door's. A board whose
// figure fits 16 bits may keep the field in 16 bits, so the sysop's extra
// time never takes it past 32767; a larger one may grow to 32767 minutes'
// worth, and is never cut below the board's own figure.
std::int64_t seconds_setting(std::int64_t seconds, long spent) {
    std::int64_t most =
        seconds <= 32767 ? 32767 : std::max<std::int64_t>(seconds, 32767 * 60);
    return std::clamp<std::int64_t>(seconds - spent, 0, most);
}
} // namespace

std::optional<DropInfo> read_doorsys(std::string_view bytes) {
    const DropLines lines(bytes);
    if (!lines.valid() || !ascii_starts_with(lines.trimmed(port_line), "COM"))
        return std::nullopt;
    auto com = com_number(lines.line(port_line));
    auto minutes = leading_number(lines.line(minutes_line));
    auto seconds = leading_number(lines.line(seconds_line));
    DropInfo info;
    info.name = lines.trimmed(name_line);
    if (!com || info.name.empty() || (!minutes && !seconds))
        return std::nullopt;

    // Line 19 holds minutes; line 18's seconds are capped at 32767 by some
    // hosts, so they serve only when 19 is missing.
    info.minutes_left = minutes_setting(minutes ? *minutes : *seconds / 60);
    info.baud = clamp_to(leading_number(lines.line(baud_line)).value_or(0), 0,
                         INT32_MAX);
    if (*com == 0 || info.baud == 0)
        info.baud = 0; // COM0: a local caller
    else
        info.port = *com - 1;
    info.node =
        clamp_to(leading_number(lines.line(node_line)).value_or(0), 0, 65535);
    info.location = std::string(lines.trimmed(location_line));
    if (auto s = leading_number(lines.line(security_line)))
        info.security = clamp_to(*s, INT16_MIN, INT16_MAX);
    std::string_view graphics = lines.trimmed(graphics_line);
    if (ascii_starts_with(graphics, "GR")) {
        info.display = ODDisplay::ansi;
    } else if (ascii_starts_with(graphics, "RIP")) {
        info.display = ODDisplay::ansi;
        info.rip = true;
    }
    info.screen_length =
        clamp_to(leading_number(lines.line(length_line)).value_or(0), 0, 255);
    if (auto s = lines.trimmed(sysop_line); !s.empty())
        info.sysop_name = std::string(s);
    if (auto a = lines.trimmed(alias_line); !a.empty())
        info.alias = std::string(a);
    return info;
}

std::string rewrite_doorsys(std::string_view original, DoorTime used) {
    std::string seconds =
        rewrite_number(original, seconds_line, [&](std::int64_t v) {
            return seconds_setting(v, used.seconds_used);
        });
    return rewrite_number(seconds, minutes_line, [&](std::int64_t v) {
        return minutes_setting(v - used.minutes_used);
    });
}
