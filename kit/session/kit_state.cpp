#include "kit/session/kit_state.h"

#include <time.h>

// The kit's running state.
KitState kit;

double kit_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) +
           static_cast<double>(ts.tv_nsec) / 1e9;
}
