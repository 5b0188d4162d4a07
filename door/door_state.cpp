// One reset of the door's state, owner by owner (door_state.h's map).
#include "door/door_state.h"

#include "common/tables.h"
#include "hostdata/hostdata.h"
#include "hostdata/hostfile.h"
#include "hostdata/nodedata.h"

void door_reset() {
    tables_reset();
    nodedata_reset();
    hostfile_reset();
    guestreg_reset();
    liverows_reset();
    sysopcfg_reset();
    filesystems_reset();
}
