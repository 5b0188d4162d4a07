#include "kit/session/kit_state.h"

#include "kit/base/monotonic.h"

// The kit's running state.
KitState kit;

double kit_now() {
    return monotonic_seconds();
}

void kit_queue_key(char c) {
    kit.keys.push_back(c);
}
