// The kit's waits, each a loop over the wait engine's rounds (wait.cpp)
// at its own level: a send waiting for room until its deadline or a
// signal, the probe's answer, the console's writes when it is lent out or
// given back, the shell's child, and the key wait (kit_next_key), whose
// turns run the time rules, flush both screens and wait one round, and
// which runs what a key asked for that waits (a chat's end, the shell,
// the door's end) once the round is over.
#include "kit/doorkit.h"
#include "kit/session/charset_probe.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"
#include "kit/session/shell.h"
#include "kit/session/signals.h"

#include <cerrno>
#include <sys/wait.h>

namespace {

// The console's bytes out, waiting for its terminal until `deadline`;
// false when some are left.
bool console_flush_until(LocalConsole &console, double deadline) {
    while (!console.flush()) {
        if (deadline <= kit_now()) return false;
        WaitFor w;
        w.mode = WaitMode::console;
        w.console = &console;
        w.deadline = deadline;
        if (kit_wait_round(w).stop) return false;
    }
    return true;
}

bool console_flush_within(LocalConsole &console, int ms) {
    return console_flush_until(console, kit_now() + ms / 1e3);
}

void run_shell_if_due() {
    if (!kit.shell_due) return;
    kit.shell_due = false;
    shell_run();
    kit_leave_if_due();
}

} // namespace

Sent kit_line_send(Connection &line, std::string_view bytes, double deadline) {
    Sent sent = line.write(bytes);
    while (sent == Sent::would_block && deadline > kit_now()) {
        // A signal ends the wait early, so the writer hears of it at once;
        // one from before the wait is not this wait's.
        signals_drain();
        WaitFor w;
        w.mode = WaitMode::leaving;
        w.line = &line;
        w.deadline = deadline;
        WaitRound seen = kit_wait_round(w);
        sent = seen.sent;
        if (sent == Sent::would_block && seen.signalled) break;
    }
    return sent;
}

void kit_wait_answer(Connection &line, double deadline, ProbeAnswer &answer) {
    while (!answer.answered() && deadline > kit_now()) {
        WaitFor w;
        w.mode = WaitMode::probe;
        w.line = &line;
        w.deadline = deadline;
        w.answer = &answer;
        if (kit_wait_round(w).stop) break; // gone: the next wait ends the door
    }
}

void kit_console_suspend(LocalConsole &console) {
    if (!console.begin_suspend()) return;
    console_flush_within(console, ConsoleTerminal::restore_wait_ms);
    console.end_suspend();
}

void kit_console_restore(LocalConsole &console) {
    double deadline = kit_now() + ConsoleTerminal::restore_wait_ms / 1e3;
    if (!console.begin_restore()) return;
    if (!console_flush_until(console, deadline)) {
        console.cut_output();
        console_flush_within(console, ConsoleTerminal::signal_wait_ms);
    }
    console.end_restore();
    while (console.queue_kept_text())
        if (!console_flush_until(console, deadline)) break;
    console.end_output();
}

bool kit_wait_child(int pid) {
    bool carrier = true;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        WaitFor w;
        w.mode = WaitMode::shell;
        w.line = kit.remote.get();
        w.carrier = &carrier;
        kit_wait_round(w);
    }
    return carrier;
}

void kit_wait_turn(bool block, double until) {
    kit_time_check();
    if (kit.end.due) return;
    kit_flush();
    if (kit.end.due) return;
    WaitFor w;
    w.mode = WaitMode::menu;
    w.line = kit.remote.get();
    w.block = block;
    w.deadline = until;
    kit_wait_round(w);
}

char kit_next_key_within(double seconds) {
    double deadline = kit_now() + seconds;
    for (;;) {
        char c = kit_next_key(false);
        if (c != 0 || kit_now() >= deadline) return c;
        kit_wait_turn(true, deadline);
        kit_leave_if_due();
    }
}

char kit_next_key(bool wait) {
    for (;;) {
        if (kit.chat.running) {
            // Time in chat does not count against inactivity.
            kit_time_active();
            kit_wait_turn(true);
            kit_leave_if_due();
            if (kit.chat.over) chat_end();
            continue;
        }
        if (!kit.keys.empty()) {
            char c = kit.keys.front();
            kit.keys.pop_front();
            kit_time_active();
            return c;
        }
        // A watched file changed while the door listens: no key, and the
        // inactivity count runs on.
        if (file_watch::hand_over(kit_now())) return 0;
        kit_wait_turn(wait);
        kit_leave_if_due();
        run_shell_if_due();
        if (!wait && kit.keys.empty() && !kit.chat.running) return 0;
    }
}
