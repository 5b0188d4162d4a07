// A stand-in for the door kit in unit tests: it records what the door
// shows as a transcript and replays keys from a queue.
//
// Transcript markers: "<cls>", "<color F,B>", "<cursor R,C>", "<key>" for
// every key wait, "<exit N>", "<config note WHAT>"; od_printf text is
// appended after formatting, colour codes left as written.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fakekit {

// Thrown by od_exit so a test can see the exit code.
struct Exited {
    int code;
};
// Thrown when the door waits for a key and the queue is empty.
struct OutOfKeys {};

void reset(); // empty transcript, no keys
// "\r" ends an od_input_str line; a NUL is a change to a watched file for
// od_get_answer_watched (another key for the other waits).
void push_keys(const std::string &keys);
const std::string &transcript();
// The files the door asked to watch (od_watch_file), in order.
const std::vector<std::string> &watched();
// Runs before od_get_answer_watched hands a change over: the board's
// files changing as the door waits.
void on_change(std::function<void()> change);
// The places the door named for its confinement, one "<read PATH>",
// "<write PATH>" or "<list PATH>" each, then "<confine>" once od_confine
// was called.
const std::string &confinement();

} // namespace fakekit
