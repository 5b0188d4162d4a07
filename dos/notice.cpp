/*
 * Passes each notice line to the current sink or, while holding, stores a copy that
 * dos_release_notices later replays in order.
 */
#include "dos/notice.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

DosNoticeSink sink = dos_notice_to_stderr;
bool holding = false;
std::vector<std::string> held;

} // namespace

void dos_set_notice_sink(DosNoticeSink s) {
    holding = false;
    held.clear();
    sink = s;
}

void dos_hold_notices() {
    holding = true;
    held.clear();
}

void dos_release_notices(DosNoticeSink s) {
    std::vector<std::string> lines;
    // Emptied before the replay, with holding off: a sink that itself calls dos_notice cannot grow
    // the list being walked.
    lines.swap(held);
    holding = false;
    sink = s;
    for (const std::string &line : lines)
        if (sink) sink(line.c_str());
}

void dos_notice_to_stderr(const char *line) {
    std::fprintf(stderr, "%s\n", line);
}

void dos_notice(const char *line) {
    if (holding)
        held.emplace_back(line);
    else if (sink)
        sink(line);
}
