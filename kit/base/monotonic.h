// Seconds on the monotonic clock: the kit's time for timers and waits,
// which a change of the wall clock does not move.
#pragma once

#include <time.h>

inline double monotonic_seconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) +
           static_cast<double>(ts.tv_nsec) / 1e9;
}

// The same clock in whole milliseconds, for waits a signal handler runs.
inline long long monotonic_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
