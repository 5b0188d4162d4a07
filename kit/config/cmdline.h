// The kit's command line: option words, with or without "-" or "/", in any
// case, turned into settings of od_control.
#pragma once

#include "kit/doorkit.h"

#include <string>

// Reads argv[1] .. argv[argc - 1] into ctl. The CONFIG value is kept in
// config_name (80 bytes), which ctl.config_file then points to. Returns
// false when the process must end with exit code 1 after `out` (the help
// list or the missing-parameter message) is printed on standard output.
bool cmdline_read(int argc, char *argv[], ODControl &ctl, char *config_name,
                  std::string &out);
