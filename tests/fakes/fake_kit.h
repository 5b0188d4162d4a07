// A stand-in for the door kit in unit tests: it records what the door
// shows as a transcript and replays keys from a queue.
//
// Transcript markers: "<cls>", "<color F,B>", "<cursor R,C>", "<key>" for
// every key wait, "<exit N>"; od_printf text is appended after formatting,
// colour codes left as written.
#pragma once

#include <string>

namespace fakekit {

// Thrown by od_exit so a test can see the exit code.
struct Exited {
    int code;
};
// Thrown when the door waits for a key and the queue is empty.
struct OutOfKeys {};

void reset();                            // empty transcript, no keys
void push_keys(const std::string &keys); // "\r" ends an od_input_str line
const std::string &transcript();

} // namespace fakekit
