// The door's start-up: the kit started from the command line (or local),
// sysop.cfg read, and the name the caller's pages are signed with.
#include "door/door.h"

#include "common/helpers.h"
#include "common/tables.h"
#include "dos/ascii.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

void startdoor(int argc, char *argv[]) {
    // Before the kit or the node scan changes directory.
    hoststart();
    if (argc > 1) {
        if (ascii_same(argv[1], "local")) {
            od_control.force_local = true;
        } else {
            od_parse_cmd_line(argc, argv);
            // Both hooks must be in place before the first od_init, which
            // reads the kit's configuration file through them.
            od_control.config_hook = ODConfigInit;
            od_control.personality_hook = ODMPSEnable;
            // The door's own door.cfg keywords (LiveNodes).
            od_control.config_callback = doorkeyword;
            od_init();
        }
    }
    od_init();
    // The kit may have changed to its door directory: sysop.cfg is read
    // there, after the drop file.
    loadsysopcfg();
    notedoordir();
    confinedoor();
    if (pagename == 'A')
        leftstr(username, od_control.user_handle, 40);
    else
        leftstr(username, od_control.user_name, 40);
}
