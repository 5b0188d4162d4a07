/*
 * Keeps the session's end and the last key press as clock readings and works out its answers from
 * them and the `now` it is given. One of the start methods has to come first. check reports one
 * event per call and marks warnings as given, so its caller repeats it until it returns none;
 * seconds_to_next_check bounds the sleep in between.
 */
#include "kit/session/timekeeper.h"

#include <algorithm>
#include <climits>
#include <cmath>

void Timekeeper::start(double now, int minutes, int idle_limit_seconds) {
    start_seconds(now, 60.0 * minutes, idle_limit_seconds);
}

// An idle limit of zero or less selects the default.
void Timekeeper::start_seconds(double now, double seconds,
                               int idle_limit_seconds) {
    end_ = now + seconds;
    last_key_ = now;
    idle_limit_ =
        idle_limit_seconds > 0 ? idle_limit_seconds : default_idle_limit;
    last_warned_minutes_ = INT_MAX;
    idle_warned_ = false;
}

void Timekeeper::key_pressed(double now) {
    last_key_ = now;
    idle_warned_ = false;
}

void Timekeeper::add_minutes(int delta) {
    end_ += 60.0 * delta;
    // Taking time away keeps the mark, so a minute already announced is not announced again.
    if (delta > 0)
        last_warned_minutes_ = INT_MAX; // warn again as the new end nears
}

int Timekeeper::minutes_left(double now) const {
    double left = end_ - now;
    // Rounded up: 61 seconds left count as 2 minutes, 60 as 1.
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left / 60.0));
}

double Timekeeper::seconds_left(double now) const {
    return end_ - now;
}

int Timekeeper::idle_seconds_left(double now) const {
    double left = last_key_ + idle_limit_ - now;
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left));
}

double Timekeeper::seconds_to_next_check(double now) const {
    double to_end = end_ - now;
    // Time until minutes_left drops by one: with 150 seconds left this is 30, when 3 becomes 2.
    double to_minute = to_end - std::floor(to_end / 60.0) * 60.0;
    double to_idle = last_key_ + idle_limit_ - now;
    double to_idle_warning = to_idle - idle_warning_lead;
    double next = to_minute > 0 ? to_minute : 60.0;
    // Deadlines already past are skipped, or the result would stay at zero and the wait would
    // spin.
    for (double t : {to_end, to_idle, to_idle_warning})
        if (t > 0) next = std::min(next, t);
    return std::max(next, 0.0);
}

TimeEvent Timekeeper::check(double now) {
    // Both endings are tested before the warnings, so a late check reports the end itself.
    if (now >= end_) return TimeEvent::time_up;
    if (now >= last_key_ + idle_limit_) return TimeEvent::idle_out;
    int minutes = minutes_left(now);
    // If the count jumps from 3 to 1 between checks, only the 1 is announced.
    if (minutes <= warn_from_minutes && minutes < last_warned_minutes_) {
        last_warned_minutes_ = minutes;
        return TimeEvent::time_warning;
    }
    if (!idle_warned_ && now >= last_key_ + idle_limit_ - idle_warning_lead) {
        idle_warned_ = true;
        return TimeEvent::idle_warning;
    }
    return TimeEvent::none;
}
