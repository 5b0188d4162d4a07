// The kit's own running state, shared by its units (start-up, output,
// input, exit). Nothing outside kit/ includes this.
#pragma once

#include "kit/caller_encoder.h"
#include "kit/connection.h"
#include "kit/key_decoder.h"
#include "kit/local_console.h"
#include "kit/text_screen.h"
#include "kit/timekeeper.h"

#include <deque>
#include <memory>
#include <string_view>

struct KitState {
    bool started = false;     // start-up proper has run
    bool config_done = false; // the configuration hook has been called

    TextScreen screen; // what the local console shows
    LocalConsole console;
    std::unique_ptr<Connection> remote; // null in local operation
    CallerEncoder caller; // bytes on their way to the remote caller
    KeyDecoder keyboard;
    Timekeeper clock;

    std::deque<char> keys;  // keys waiting for the door
    bool after_cr = false;  // the last key was CR (CR LF is one Enter)
    int shown_minutes = -1; // time left as the status line shows it
    bool status_dirty = true;
    bool exiting = false;
};

extern KitState kit;

// kit/output.cpp
void kit_write(std::string_view bytes); // to both screens, as written
void kit_apply_colour(unsigned char attr);
void kit_flush(); // draws the console and sends the caller's bytes

// kit/input.cpp
void kit_queue_key(char c); // a key from the caller or the local keyboard
// Waits for the next key for the door; wait false: 0 when none is waiting.
char kit_next_key(bool wait);

// kit/startup.cpp
double kit_now(); // monotonic seconds
[[noreturn]] void kit_start_failure(const char *message);
