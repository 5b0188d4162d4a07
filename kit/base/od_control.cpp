#include "kit/doorkit.h"

// Settings and caller information, shared with the door.
ODControl od_control;
