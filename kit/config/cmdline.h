// The kit's command line: option words, with or without "-" or "/", in any
// case, turned into settings of od_control.
#pragma once

#include "kit/doorkit.h"

#include <climits>
#include <cstddef>
#include <string>

// The CONFIG value's buffer: a host path, taken whole.
constexpr std::size_t cmdline_config_name_size = PATH_MAX;

// How reading the command line ends.
enum class CmdlineEnd {
    go_on,      // the kit starts with the settings read
    print_exit, // `out` (the missing-parameter message) goes to standard
                // output, then exit code 1
    help,       // `out` (the option list, for -?, -H, -HELP or --help) goes
                // to standard output, then exit code 0: asked for, no fault
    too_long,   // `out` names an option whose value the kit cannot hold
                // whole: a start-up failure, never a shorter path
};

// Reads argv[1] .. argv[argc - 1] into ctl. The CONFIG value is kept in
// config_name (cmdline_config_name_size bytes), which ctl.config_file then
// points to.
CmdlineEnd cmdline_read(int argc, char *argv[], ODControl &ctl,
                        char *config_name, std::string &out);
