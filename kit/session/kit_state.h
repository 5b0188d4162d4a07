// The kit's own running state, shared by its units (start-up, output,
// input, exit). Nothing outside kit/ includes this.
#pragma once

#include "kit/keys/caller_keys.h"
#include "kit/keys/console_keys.h"
#include "kit/line/connection.h"
#include "kit/screen/caller_encoder.h"
#include "kit/screen/local_console.h"
#include "kit/screen/text_screen.h"
#include "kit/session/timekeeper.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>

// Where the kit is in its start-up. The configuration reader runs inside
// the first od_init; kit calls it makes meanwhile do not start the kit,
// until it calls od_init back for the start-up proper.
enum class StartPhase {
    before,         // od_init not called yet
    reading_config, // the configuration hook is reading its file
    config_done,    // the reader is calling od_init back
    starting,       // the start-up proper is running
    running,
};

struct KitState {
    StartPhase phase = StartPhase::before;

    TextScreen screen; // what the local console shows
    LocalConsole console;
    std::unique_ptr<Connection> remote; // null in local operation
    CallerEncoder caller;   // bytes on their way to the remote caller
    KeyDecoder keyboard;    // the sysop's keys, hot keys among them
    CallerKeys caller_keys; // the remote caller's keys
    Timekeeper clock;

    std::deque<char> keys;  // keys waiting for the door
    int shown_minutes = -1; // time left as the status line shows it
    bool status_dirty = true;
    bool exiting = false;

    // How the caller is reached, as the status line names it ("Local",
    // "telnet", "38400 bps"...).
    std::string line_label = "Local";
    // The caller's character set as the status line names it ("UTF-8",
    // "CP437"); null when CallerCharset left it at CP437.
    const char *charset_label = nullptr;
    // The directory current when od_init returned (the start directory, or
    // the configured door directory): the sysop's shell starts there.
    std::string door_directory;
};

extern KitState kit;

// kit/output.cpp
void kit_write(std::string_view bytes); // to both screens, as written
void kit_apply_colour(unsigned char attr);
void kit_flush(); // draws the console and sends the caller's bytes

// kit/input.cpp
void kit_queue_key(char c); // a key for the door, as its source decoded it
// Waits for the next key for the door; wait false: 0 when none is waiting.
char kit_next_key(bool wait);
// Who takes the keys a round of waiting brings in: the door's queue with
// the sysop's hot keys, or a chat.
struct KeyHandlers {
    void (*sysop)(const KeyEvent &event); // from the local console
    void (*caller)(char key);             // from the remote caller
};
// One round of waiting: the clock's checks, the screens drawn and sent,
// then sleep until input, a signal or the next timer (not at all when
// block is false), and the keys that came handed on.
void kit_wait_once(bool block, const KeyHandlers &to);
// What a sysop hot key does; chat and shell come back when they end.
void kit_sysop_hot_key(HotKey hot);
// The sysop's keys read while a write to the caller is stalled (the caller
// has stopped reading); a hang-up key ends the door from here.
void kit_console_keys_while_stalled();

// kit/startup.cpp
double kit_now(); // monotonic seconds
[[noreturn]] void kit_start_failure(const char *message);
bool kit_started(); // the start-up proper has run (or is running)
// The configuration reader has read its file: the od_init it calls next
// runs the start-up proper.
void kit_config_read();

// kit/custom_drop.cpp and kit/config_init.cpp: the configuration file's
// parts of start-up and exit.
// Start-up with a custom drop file: its defaults (30 minutes when no time
// was given; ComPort 0 is a local call).
void custom_drop_start();
// At od_exit: the directory that was current before DoorDir, current again.
void config_restore_directory();
