/*
 * Ends the door by way of kit_leave.
 */
#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

void od_exit(int errorlevel, int hangup) {
    // A failed start-up exits here with its own code, not errorlevel.
    od_init();
    kit_leave(errorlevel, hangup != 0);
}
