#include "kit/doorkit.h"

// The kit's command line and configuration file. Neither is read yet: a door
// started by a board gets the defaults, and then the drop file decides.
void od_parse_cmd_line(int, char *[]) {}

void ODConfigInit() {
    od_init();
}

void ODMPSEnable() {}
