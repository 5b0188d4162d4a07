#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

// Settings and caller information, shared with the door.
ODControl od_control;

// The kit's running state.
KitState kit;
