#include "kit/doorkit.h"
#include "kit/kit_state.h"

// The kit's command line and configuration file. Neither is read yet: a door
// started by a board gets the defaults, and then the drop file decides.
void od_parse_cmd_line(int, char *[]) {}

void ODConfigInit() {
    kit_config_read();
    od_init();
}

void ODMPSEnable() {}

void custom_drop_start() {}

void config_restore_directory() {}
