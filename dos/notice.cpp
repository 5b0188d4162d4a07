#include "dos/notice.h"

#include <cstdio>

namespace {

DosNoticeSink sink = dos_notice_to_stderr;

} // namespace

void dos_set_notice_sink(DosNoticeSink s) {
    sink = s;
}

void dos_notice_to_stderr(const char *line) {
    std::fprintf(stderr, "%s\n", line);
}

void dos_notice(const char *line) {
    if (sink) sink(line);
}
