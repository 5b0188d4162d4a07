// CHAIN.TXT (WWIV's, also written by Synchronet and Renegade).
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

#include <algorithm>

namespace {
enum Line : std::size_t {
    number_line = 1,
    alias_line = 2,
    name_line = 3,
    length_line = 10,
    security_line = 11,
    ansi_line = 14,
    remote_line = 15,
    seconds_line = 16,
    baud_line = 20,
    port_line = 21,
    system_line = 22,
    sysop_line = 23,
};
} // namespace

std::optional<DropInfo> read_chain(std::string_view bytes) {
    const DropLines lines(bytes);
    if (!lines.valid() || !leading_number(lines.line(number_line)))
        return std::nullopt;
    auto seconds = leading_number(lines.line(seconds_line)); // "2880.00"
    std::string alias(lines.trimmed(alias_line));
    DropInfo info;
    info.name = lines.trimmed(name_line);
    // The alias stands in for an empty name, and the flag records that; with both empty the file
    // is refused below.
    if (info.name.empty()) {
        info.name = alias;
        info.name_is_alias = true;
    }
    if (!seconds || info.name.empty()) return std::nullopt;

    // Whole minutes, rounded down: 2880 seconds give 48 minutes, 59 give 0.
    info.minutes_left = minutes_setting(*seconds / 60);
    if (!alias.empty()) info.alias = alias;
    info.screen_length =
        clamp_to(leading_number(lines.line(length_line)).value_or(0), 0, 255);
    if (auto s = leading_number(lines.line(security_line)))
        info.security = clamp_to(*s, INT16_MIN, INT16_MAX);
    if (leading_number(lines.line(ansi_line)).value_or(0) == 1)
        info.display = ODDisplay::ansi;
    // The baud line says "KB" for a local caller on some hosts.
    info.baud = clamp_to(leading_number(lines.line(baud_line)).value_or(0), 0,
                         INT32_MAX);
    // A missing flag counts as remote. This must precede the port, which is kept for a non-zero
    // baud alone.
    if (leading_number(lines.line(remote_line)).value_or(1) == 0) info.baud = 0;
    if (int com =
            clamp_to(leading_number(lines.line(port_line)).value_or(0), 0, 255);
        info.baud != 0 && com > 0)
        info.port = com - 1;
    if (auto s = lines.trimmed(system_line); !s.empty())
        info.system_name = std::string(s);
    if (auto s = lines.trimmed(sysop_line); !s.empty())
        info.sysop_name = std::string(s);
    return info;
}

std::string rewrite_chain(std::string_view original, DoorTime used) {
    // Negative use adds time: 600 less -120 gives 720, while 600 less 700 stops at 0.
    return rewrite_number(original, seconds_line, [&](std::int64_t v) {
        return std::max<std::int64_t>(v - used.seconds_used, 0);
    });
}
