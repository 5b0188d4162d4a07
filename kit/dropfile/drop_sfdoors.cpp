// SFDOORS.DAT (Spitfire).
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

namespace {
enum Line : std::size_t {
    number_line = 1,
    name_line = 2,
    baud_line = 5,
    port_line = 6,
    minutes_line = 7,
    ansi_line = 10,
    security_line = 11,
    node_line = 24,
    location_line = 32,
};
} // namespace

std::optional<DropInfo> read_sfdoors(std::string_view bytes) {
    const DropLines lines(bytes);
    if (!lines.valid() || !leading_number(lines.line(number_line)))
        return std::nullopt;
    auto minutes = leading_number(lines.line(minutes_line));
    DropInfo info;
    info.name = lines.trimmed(name_line);
    if (!minutes || info.name.empty()) return std::nullopt;

    info.minutes_left = minutes_setting(*minutes);
    info.baud = clamp_to(leading_number(lines.line(baud_line)).value_or(0), 0,
                         INT32_MAX);
    // A port is set only for a caller with a baud rate, and goes from counting at 1 to counting at
    // 0: "2" becomes 1. Otherwise info.port keeps its default.
    if (int com =
            clamp_to(leading_number(lines.line(port_line)).value_or(0), 0, 255);
        info.baud != 0 && com > 0)
        info.port = com - 1;
    if (ascii_starts_with(lines.trimmed(ansi_line), "TRUE"))
        info.display = ODDisplay::ansi;
    if (auto s = leading_number(lines.line(security_line)))
        info.security = clamp_to(*s, INT16_MIN, INT16_MAX);
    info.node =
        clamp_to(leading_number(lines.line(node_line)).value_or(0), 0, 65535);
    // An empty line still sets a location, while a file that ends earlier leaves it unset.
    if (lines.has_line(location_line))
        info.location = std::string(lines.trimmed(location_line));
    return info;
}

// Only the number on the minutes line changes. The result stops at 0, so 30 minutes left with 45
// used writes 0, not -15.
std::string rewrite_sfdoors(std::string_view original, DoorTime used) {
    return rewrite_number(original, minutes_line, [&](std::int64_t v) {
        return minutes_setting(v - used.minutes_used);
    });
}
