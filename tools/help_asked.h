// The tools' one way of asking for their usage: `--help` or `-h` alone, as
// other Linux programs take it. The usage then goes to standard output and
// the tool ends with 0.
#pragma once

#include <cstring>

inline bool help_asked(int argc, char **argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                         std::strcmp(argv[1], "-h") == 0);
}
