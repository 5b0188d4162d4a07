/*
 * Builds the two status rows as plain text without colour codes, padded or cut to exactly 80
 * characters.
 */
#include "kit/status_line.h"

#include <cstdio>

namespace {
std::string fit(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}
} // namespace

std::string status_row_caller(const StatusInfo &info) {
    char right[48];
    std::snprintf(right, sizeof right, "Node %-3d %-6s %-6s Time left: %4d min",
                  info.node, info.local ? "Local" : "Remote", info.display,
                  info.minutes_left);
    std::string left = " " + info.user_name;
    if (!info.location.empty()) left += " of " + info.location;
    std::string r(right);
    // The right part is normally 42 characters, so the left is cut or padded to 37 and the outer
    // fit adds the closing blank.
    return fit(fit(left, 80 - r.size() - 1) + r, 80);
}

std::string status_row_keys() {
    return fit(" Alt-H Hang up   Alt-L Lock out   Alt-D Drop to BBS   "
               "Up/Down Time +/-  Velnora",
               80);
}
