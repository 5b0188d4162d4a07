#include "kit/doorkit.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/kit_state.h"

#include <cstdlib>
#include <unistd.h>

// Leaving, step by step: the caller's last bytes (in the terminal's own
// colours again), the drop file, the door's
// start directory, the line (dropped only on a hang-up), the sysop's
// terminal.
void od_exit(int errorlevel, int hangup) {
    od_init();
    if (kit.exiting) _exit(errorlevel); // a failure while leaving: do not loop
    kit.exiting = true;
    kit.caller.default_colour();
    kit_flush();
    drop_file_write_back();
    if (hangup) drop_file_hang_up_request();
    config_restore_directory();
    if (kit.remote) kit.remote->close(hangup != 0);
    kit.console.restore();
    std::exit(errorlevel);
}
