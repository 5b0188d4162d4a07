// The caller's time limit and the inactivity watch. Pure bookkeeping over a
// clock reading in seconds that the caller passes in, so tests can run a day
// in a microsecond. What the kit does with it (the warnings said, the ends
// noted, what is no inactivity) is time_rules.cpp's.
#pragma once

enum class TimeEvent {
    none,
    time_warning, // minutes() says how many are left
    time_up,
    idle_warning, // idle_seconds_left() says how long until the end
    idle_out,
};

class Timekeeper {
  public:
    static constexpr int default_idle_limit = 200; // seconds
    static constexpr int idle_warning_lead = 20;   // seconds before the end
    static constexpr int warn_from_minutes = 3;    // warn at 3, 2 and 1 left

    void start(double now, int minutes, int idle_limit_seconds);
    // The time ends `seconds` from now (a deadline, not whole minutes).
    void start_seconds(double now, double seconds, int idle_limit_seconds);
    void key_pressed(double now);
    void add_minutes(int delta);

    // Minutes left, counting a started minute as whole (60 at the start of
    // an hour), never below 0.
    int minutes_left(double now) const;
    double seconds_left(double now) const; // may be below 0
    int idle_seconds_left(double now) const;
    // Seconds until the next event could fall due (for the wait's timeout).
    double seconds_to_next_check(double now) const;

    // The next event due at `now`, each reported once.
    TimeEvent check(double now);

  private:
    double end_ = 0; // when the time runs out
    double last_key_ = 0;
    int idle_limit_ = default_idle_limit;
    int last_warned_minutes_ = 0;
    bool idle_warned_ = false;
};
