// The kit's own running state, shared by the session's units and the od_
// calls (start-up, output, input, exit). Nothing below kit/session/ and
// nothing outside kit/ includes this.
//
// The kit's state, all of it, by owner; kit_reset() starts every part of
// it afresh:
//   session   `kit` (KitState, below): the screens, the caller's line, the
//             keys, the clock, the door's end, the chat; `kit.config_name`
//             holds the CONFIG option's value for od_control.config_file.
//   base      `od_control` (od_control.cpp): the door's settings and the
//             caller's information, as the door sees them.
//   config    config_init.cpp's ConfigState: what door.cfg gave for after
//             the start-up, the directory DoorDir left, the custom drop file
//             while it is read (config_reset).
//   dropfile  drop_file.cpp's DropFileState: the drop file read at start-up
//             and its siblings, for the write-back (drop_file_reset).
//   session   file_watch.cpp's Watch: the files the door watches and the
//             inotify descriptor (file_watch::reset); caller_line.cpp's
//             SysopLog, standard error's log (caller_line_reset).
// Written by signal handlers, so file-local and volatile sig_atomic_t:
//   session   signals.cpp: a hang-up and a resize noted, the console beside
//             a remote caller (signals_reset); the wake pipe and the
//             handlers are made once per process and stay.
//   screen    console_terminal.cpp: the sysop's terminal taken, its write
//             descriptor, standard error held while it is (the console's
//             restore() clears them, as kit_reset does).
//   base      terminal_settings.cpp: the terminals in raw mode, for the
//             crash restore (each TerminalSettings frees its slot when it
//             restores or goes: the console's and the line's do so in
//             kit_reset).
#pragma once

#include "kit/base/exit_codes.h"
#include "kit/config/cmdline.h"
#include "kit/keys/caller_keys.h"
#include "kit/keys/console_keys.h"
#include "kit/line/connection.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_writer.h"
#include "kit/screen/text_screen.h"
#include "kit/session/chat.h"
#include "kit/session/timekeeper.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

// Where the kit is in its start-up. The configuration hook runs inside the
// first od_init, once `starting` is set: kit calls made meanwhile (a door's
// config_callback) do not start the kit again.
enum class StartPhase {
    before,   // od_init not called yet
    starting, // the start-up is running
    running,
};

// Why the door must end, noted where it was found (a write the caller is
// not taking, a hot key, the clock, a lost line); the waits and the od_
// calls end the door once they are back at their own level.
struct DoorEnd {
    bool due = false;
    int code = 0; // the exit code
    bool hang_up = false;
};

struct KitState {
    StartPhase phase = StartPhase::before;

    // The door's screen (what the local console shows) and the bytes on
    // their way to the remote caller, written as one.
    ScreenWriter screens;
    LocalConsole console;
    std::unique_ptr<Connection> remote; // null in local operation
    KeyDecoder keyboard;                // the sysop's keys, hot keys among them
    CallerKeys caller_keys;             // the remote caller's keys
    Timekeeper clock;

    std::deque<char> keys;  // keys waiting for the door
    int shown_minutes = -1; // time left as the status line shows it
    bool status_dirty = true;
    bool exiting = false;     // od_exit is leaving: no second end
    bool shell_due = false;   // Alt-J read: the key wait runs the shell
    std::uint64_t writes = 0; // kit_write calls so far: the screens changed
    DoorEnd end;

    // When each source's half-read escape sequence began, or its paste's
    // last bytes came (0: neither is open).
    double console_escape_since = 0;
    double caller_escape_since = 0;

    // A sysop chat (Alt-C) under way: the wait hands the keys to it.
    struct Chat {
        bool running = false;
        bool over = false; // the sysop pressed Esc
        ChatWriter writer;
        TextScreen saved; // the screen to put back when it ends
    } chat;

    // How the caller is reached, as the status line names it ("Local",
    // "telnet", "38400 bps"...).
    std::string line_label = "Local";
    // The caller's character set as the status line names it ("UTF-8",
    // "CP437"); null when CallerCharset left it at CP437.
    const char *charset_label = nullptr;
    // The directory current when od_init returned (the start directory, or
    // the configured door directory): the sysop's shell starts there.
    std::string door_directory;
    // The CONFIG option's value, which od_control.config_file points to.
    char config_name[cmdline_config_name_size] = {};
};

extern KitState kit;

// kit/session/output.cpp
void kit_write(std::string_view bytes); // to both screens, as written
void kit_apply_colour(unsigned char attr);
// Draws the console and sends the caller's bytes. A caller gone, or the
// inactivity limit reached while the caller took nothing, is noted in
// kit.end.
void kit_flush();
// Draws the console only (after a resize, a changed time, a key typed on
// it), as the wait does; for a write that waits for its caller.
void kit_draw_console();

// kit/session/line_send.cpp
// Sends bytes to the remote caller, waiting while the line takes nothing
// for as long as the door may (the wait's stalled-write mode: the sysop's
// keys act and the console is drawn meanwhile); a hang-up signal ends the
// wait as carrier loss; the door's end (its time, the inactivity limit, a
// hot key, the door leaving) gives the rest up. False when the caller is
// gone.
bool kit_send(std::string_view bytes);

// kit/session/wait.cpp: the wait engine, the one place the kit waits for
// its descriptors. Each mode is a row of its table; one round polls once
// for the row and dispatches what came, and every wait below is a loop
// over rounds. No round runs inside another's dispatch.
enum class WaitMode : std::uint8_t {
    menu,         // the door waits for a key (kit_next_key)
    chat,         // the same while a sysop chat runs (kit.chat.running)
    stalled,      // a write the caller is not taking: the sysop's keys act
    stalled_chat, // the same in a chat: Esc ends it, its text is dropped
    leaving,      // room on the line alone: the door's last bytes, a send
    probe,        // the character-set probe's answer
    shell,        // the sysop's shell runs: the caller's line watched
    console,      // the console's own writes, lent out or given back
};
class ProbeAnswer;
// What a round waits for, beside its row.
struct WaitFor {
    WaitMode mode = WaitMode::menu;
    Connection *line = nullptr;    // the caller's line, when there is one
    double deadline = 0;           // kit_now() seconds, for the rows it bounds
    bool block = true;             // false: a look, no sleep
    ProbeAnswer *answer = nullptr; // probe: fed the caller's bytes
    LocalConsole *console = nullptr; // console: the terminal written to
    bool *carrier = nullptr;         // shell: false once the caller is gone
};
// What a round saw.
struct WaitRound {
    Sent sent = Sent::would_block; // the line, in the rows waiting for room
    bool signalled = false;        // a signal came (EINTR or its wake-up)
    bool stop = false;             // the row's wait is over (its line gone,
                                   // a signal that ends it, a terminal lost)
};
WaitRound kit_wait_round(const WaitFor &what);
// After a read of `n` bytes from the caller's line, with the wait's report
// `revents`: the caller is gone.
bool kit_caller_gone(long n, short revents);
// The caller still there: a hang-up its descriptors report now is noted on
// the line (line.lost()), then the line's own check.
bool kit_line_carrier(Connection &line);

// kit/session/wait_loops.cpp: the waits, each a loop over rounds.
// Waits for the next key for the door; wait false: 0 when none is waiting.
// A chat the sysop starts meanwhile runs here, in the same wait, until the
// sysop ends it; the sysop's shell runs here once its hot key was read.
char kit_next_key(bool wait);
// The next key, waiting `seconds` at most for one: 0 when none came.
char kit_next_key_within(double seconds);
// One turn of the key wait, kit_next_key's step: the time rules, the
// screens drawn and sent, one round (a sleep until something comes, or
// until `until` in kit_now() seconds, or only a look when block is false).
// An end noted on the way is left for the caller to act on
// (kit_leave_if_due).
void kit_wait_turn(bool block, double until = 1e18);
// A write of `bytes` on `line` (after what it holds unsent), waiting for
// room until `deadline` (kit_now() seconds; one already past waits for
// nothing). A signal ends the wait early: would_block, the rest waiting in
// the line.
Sent kit_line_send(Connection &line, std::string_view bytes, double deadline);
// The caller's bytes fed to `answer` until it has its report, `deadline`
// comes, the caller hangs up or a terminating signal comes.
void kit_wait_answer(Connection &line, double deadline, ProbeAnswer &answer);
// The console lent out to the sysop's shell, and given back when the door
// ends: each waits a short while at most for its terminal to take the way
// out of the door's screen (and, given back, the caller window and what
// standard error said meanwhile).
void kit_console_suspend(LocalConsole &console);
void kit_console_restore(LocalConsole &console);
// Waits for the child `pid` (the sysop's shell) to end, reading and
// dropping what the caller types meanwhile. True while the caller's line
// held.
bool kit_wait_child(int pid);

// kit/session/sysop_keys.cpp: where the sysop's keys go, one handler per
// row of the wait that reads them.
// At the menu: a hot key acts (the shell is noted, for the key wait to
// run), other keys are queued for the door.
void kit_door_sysop_key(const KeyEvent &event);
// In chat: Esc ends it, the hot keys other than chat and shell act, the
// rest is typed.
void kit_chat_sysop_key(const KeyEvent &event);
// While a write waits for a caller who has stopped reading: chat and the
// shell wait for a door that is not stuck in a write; the other hot keys
// act, other keys are queued.
void kit_stalled_sysop_key(const KeyEvent &event);
// The same in a chat: Esc ends it, the hot keys other than chat and shell
// act, the chat's text is dropped (it is never a key for the door).
void kit_stalled_chat_sysop_key(const KeyEvent &event);

// kit/session/time_rules.cpp: the caller's time, all its rules in one
// place: the limit and its warnings, the inactivity limit and its warning,
// what counts as activity, the sysop's changes, the time a stalled write
// may take, and the deadline the wait sleeps to.
// The clock started at the start-up: the caller's minutes, or up to the
// logoff deadline the drop file gives (BBSDEV.DRP), and the inactivity
// limit (od_control.inactivity; 0: the default).
void kit_time_start();
// The checks at the key wait: each warning once, the time's end and the
// inactivity limit noted as the door's end.
void kit_time_check();
// A key taken, a chat's time, the shell's time: none of it is inactivity.
void kit_time_active();
// The sysop's +/- minute (less never below one minute left).
void kit_time_change(int minutes);
// Seconds until the next check could fall due (the key wait's deadline).
double kit_time_to_next_check(double now);
// A write waits for a caller who takes nothing: false once the time is up
// or the inactivity limit has come (noted as the door's end). Keys the
// caller sends meanwhile wait unread and are no activity.
bool kit_time_allows_stall(double now);
// Tells the caller the inactivity limit has come and notes the end (exit
// code 4). Nothing is flushed before the last flush of the leaving.
void kit_idle_out();

// kit/session/leave.cpp
// Notes why the door must end; the first reason stands.
void kit_end(int code, bool hang_up);
// Leaving, step by step (od_exit's work): never returns. Entered again on
// the way (a second fatal path), it gives the terminals back as a crash
// does and ends the process at once.
[[noreturn]] void kit_leave(int code, bool hang_up);
// Leaves when an end has been noted.
void kit_leave_if_due();

// kit/session/kit_state.cpp
double kit_now();           // monotonic seconds
void kit_queue_key(char c); // a key for the door, as its source decoded it
// Every part of the kit's state as at the process's start (the map above):
// the sysop's terminal given back, the caller's line let go as dropping it
// does, od_control and every owner's state started afresh. For a run of
// tests in one process; the door itself starts once.
void kit_reset();
