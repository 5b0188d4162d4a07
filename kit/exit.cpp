/*
 * Shuts the door down in a fixed order: pending output, the sysop's terminal, the drop file, the
 * caller's line, then the process.
 */
#include "kit/doorkit.h"
#include "kit/drop_file.h"
#include "kit/kit_state.h"

#include <cstdlib>
#include <unistd.h>

void od_exit(int errorlevel, int hangup) {
    od_init();
    if (kit.exiting) _exit(errorlevel); // a failure while leaving: do not loop
    kit.exiting = true;
    kit_flush();
    kit.console.restore();
    drop_file_write_back();
    if (kit.remote) kit.remote->close(hangup != 0);
    std::exit(errorlevel);
}
