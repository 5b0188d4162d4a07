// Seconds on the monotonic clock: the kit's time for timers and waits,
// which a change of the wall clock does not move. The wall clock beside it,
// for the times a host writes as dates (a logoff deadline).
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

// Seconds since the epoch on the wall clock, as a host's dates count.
inline double wall_clock_seconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) +
           static_cast<double>(ts.tv_nsec) / 1e9;
}
