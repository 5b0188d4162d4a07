#include "kit/session/kit_state.h"

#include "kit/base/monotonic.h"

// The kit's running state.
KitState kit;

double kit_now() {
    return monotonic_seconds();
}
