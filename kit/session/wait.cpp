// The door's wait, the one place the kit waits for its descriptors: the
// clock's checks, the screens drawn and sent, then sleep until a key from
// either source, a signal, a watched file or the next timer. Where
// something found on the way means the door must end, it is noted
// (kit_end) and the wait ends the door once it is back at its own level.
// A sysop chat is a mode of this wait: while one runs, the keys of both
// sides go to it. So are the door's other waits, each listening to what it
// needs: a write the caller is not taking (the sysop's keys act meanwhile),
// the character-set probe's answer, and the sysop's shell.
#include "kit/doorkit.h"
#include "kit/session/charset_probe.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Every wait below goes through here; with no timeout it is also the
// kit's look at a descriptor's state, safe in a signal handler.
int wait_ready(pollfd *fds, nfds_t count, int timeout_ms) {
    return poll(fds, count, timeout_ms);
}

constexpr short hung_up_events = POLLHUP | POLLERR | POLLNVAL;

// Milliseconds from now until `deadline`, rounded up; 0 once it has come.
int ms_until(double deadline) {
    double left = deadline - kit_now();
    if (left <= 0) return 0;
    return static_cast<int>(std::ceil(left * 1000.0));
}

// What a line with bytes waiting is asked for: room on its output, and the
// end of its input (on the same descriptor, or on its own).
int line_room(Connection &line, pollfd *fds) {
    fds[0] = {line.output_fd(), POLLOUT, 0};
    if (line.fd() == line.output_fd()) {
        fds[0].events |= POLLRDHUP;
        return 1;
    }
    fds[1] = {line.fd(), POLLRDHUP, 0};
    return 2;
}

// The console's bytes out, waiting for its terminal until `deadline`;
// false when some are left.
bool console_flush_until(LocalConsole &console, double deadline) {
    while (!console.flush()) {
        int wait_ms = ms_until(deadline);
        if (wait_ms == 0 || !kit_wait_writable(console.write_fd(), wait_ms))
            return false;
    }
    return true;
}

bool console_flush_within(LocalConsole &console, int ms) {
    return console_flush_until(console, kit_now() + ms / 1e3);
}

Sent line_heard(Connection &line, const pollfd *fds, int count) {
    short in = count > 1 ? fds[1].revents : 0;
    if (fds[0].revents || in) return line.ready(fds[0].revents, in);
    if (!line.carrier()) {
        line.lost();
        return Sent::gone;
    }
    return Sent::would_block;
}

void say(const char *text) {
    kit_write(text);
    kit_flush();
}

// The keys a wait brings in: the door's, or the chat's while one runs (from
// the key that started it on).
void sysop_key(const KeyEvent &e) {
    if (kit.chat.running)
        kit_chat_sysop_key(e);
    else
        kit_door_sysop_key(e);
}

void caller_key(char c) {
    if (kit.chat.running)
        chat_type(ChatSide::caller, c);
    else
        kit_queue_key(c);
}

constexpr KeyHandlers session_keys = {sysop_key, caller_key};

void note_escape(bool waiting, double &since) {
    if (!waiting)
        since = 0;
    else if (since == 0)
        since = kit_now();
}

void console_lost() {
    // Without its own terminal the local caller is gone; beside a remote
    // caller the door carries on without a console.
    if (!kit.remote) {
        kit_end(exit_code::carrier_lost, false);
        return;
    }
    kit.console.detach();
    // Only the sysop's Esc ends a chat: with the console gone it ends here,
    // and the caller is put back where the chat began.
    if (kit.chat.running) kit.chat.over = true;
}

void read_caller(short revents, const KeyHandlers &to) {
    char buf[256];
    long n = kit.remote->read(buf, sizeof buf);
    if (kit_caller_gone(n, revents)) {
        kit_end(exit_code::carrier_lost, false);
        return;
    }
    std::string keys;
    kit.caller_keys.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                         keys);
    note_escape(kit.caller_keys.waiting(), kit.caller_escape_since);
    for (char c : keys) {
        if (kit.end.due) return;
        to.caller(c);
    }
}

void console_timed_out(const KeyHandlers &to) {
    std::vector<KeyEvent> events;
    kit.keyboard.timeout(events);
    kit.console_escape_since = 0;
    for (const KeyEvent &e : events) {
        if (kit.end.due) return;
        to.sysop(e);
    }
}

void caller_timed_out(const KeyHandlers &to) {
    std::string keys;
    kit.caller_keys.timeout(keys);
    kit.caller_escape_since = 0;
    for (char c : keys) {
        if (kit.end.due) return;
        to.caller(c);
    }
}

// A source of keys the wait listens to.
struct KeySource {
    int fd;
    void (*ready)(short revents, const KeyHandlers &to);
    // A half-read escape sequence: since when (read afresh after the
    // source's keys have been handed on), how long it may wait, and what
    // ends it.
    const double *escape_since;
    int escape_wait_ms;
    void (*timed_out)(const KeyHandlers &to);

    double escape_deadline() const {
        return *escape_since + escape_wait_ms / 1e3;
    }
};

int sources(KeySource (&list)[2]) {
    int count = 0;
    if (kit.console.is_open())
        list[count++] = {kit.console.input_fd(), kit_read_console,
                         &kit.console_escape_since, kit.keyboard.wait_ms(),
                         console_timed_out};
    if (kit.remote)
        list[count++] = {kit.remote->fd(), read_caller,
                         &kit.caller_escape_since, CallerKeys::escape_wait_ms,
                         caller_timed_out};
    return count;
}

void service_clock() {
    double now = kit_now();
    char text[128];
    while (!kit.end.due) {
        switch (kit.clock.check(now)) {
        case TimeEvent::none:
            return;
        case TimeEvent::time_warning: {
            int m = kit.clock.minutes_left(now);
            std::snprintf(text, sizeof text,
                          "\n\r\aYou have %d minute%s left.\n\r", m,
                          m == 1 ? "" : "s");
            say(text);
            break;
        }
        case TimeEvent::time_up:
            say("\n\rYour time is used up: returning you to the BBS.\n\r");
            kit_end(exit_code::time_up, false);
            return;
        case TimeEvent::idle_warning:
            std::snprintf(text, sizeof text,
                          "\n\r\aNo input for a while: press a key, or the "
                          "door closes in %d seconds.\n\r",
                          kit.clock.idle_seconds_left(now));
            say(text);
            break;
        case TimeEvent::idle_out:
            kit_idle_out();
            return;
        }
    }
}

} // namespace

bool kit_caller_gone(long n, short revents) {
    return n < 0 || (n == 0 && (revents & hung_up_events) &&
                     !kit_line_carrier(*kit.remote));
}

bool kit_line_carrier(Connection &line) {
    pollfd fds[2] = {{line.fd(), 0, 0}, {-1, 0, 0}};
    if (line.output_fd() != line.fd()) fds[1].fd = line.output_fd();
    if (wait_ready(fds, 2, 0) > 0 &&
        ((fds[0].revents | fds[1].revents) & hung_up_events))
        line.lost();
    return line.carrier();
}

bool kit_fd_hung_up(int fd) {
    pollfd p{fd, POLLIN, 0};
    return wait_ready(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

Sent kit_line_send(Connection &line, std::string_view bytes, double deadline) {
    Sent sent = line.write(bytes);
    while (sent == Sent::would_block) {
        // A signal ends the wait early, so the writer hears of it at once.
        int wait_ms = ms_until(deadline);
        if (wait_ms == 0) break;
        signals_drain();
        pollfd fds[3];
        int count = line_room(line, fds);
        fds[count] = {signals_wake_fd(), POLLIN, 0};
        int ready = wait_ready(fds, static_cast<nfds_t>(count + 1), wait_ms);
        if (ready < 0 && errno != EINTR) {
            line.lost();
            return Sent::gone;
        }
        sent = line_heard(line, fds, count);
        if (sent == Sent::would_block && (ready < 0 || fds[count].revents))
            break;
    }
    return sent;
}

Sent kit_wait_stalled(double deadline, bool leaving) {
    Connection &line = *kit.remote;
    pollfd fds[4];
    int count = line_room(line, fds);
    fds[count] = {signals_wake_fd(), POLLIN, 0};
    // The sysop's keys act while the door waits for its caller; not while
    // it leaves.
    bool keys = !leaving && kit.console.is_open();
    fds[count + 1] = {keys ? kit.console.input_fd() : -1, POLLIN, 0};
    int ready =
        wait_ready(fds, static_cast<nfds_t>(count + 2), ms_until(deadline));
    if (ready < 0 && errno != EINTR) {
        line.lost();
        return Sent::gone;
    }
    if (ready > 0 && fds[count].revents) signals_drain();
    Sent sent = line_heard(line, fds, count);
    if (sent == Sent::gone || leaving) return sent;
    if (keys && ready > 0 && fds[count + 1].revents) {
        constexpr KeyHandlers stalled_keys = {kit_stalled_sysop_key,
                                              kit_queue_key};
        kit_read_console(fds[count + 1].revents, stalled_keys);
    }
    if (!kit.end.due) kit_draw_console();
    return sent;
}

void kit_wait_answer(Connection &line, double deadline, ProbeAnswer &answer) {
    while (!answer.answered()) {
        int wait_ms = ms_until(deadline);
        if (wait_ms == 0) break;
        pollfd fds[2] = {{line.fd(), POLLIN, 0},
                         {signals_wake_fd(), POLLIN, 0}};
        int ready = wait_ready(fds, 2, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        if (signals_hang_up_pending()) break;
        if (ready > 0 && fds[1].revents) signals_drain();
        if (ready <= 0 || !fds[0].revents) continue;
        char buf[256];
        long n = line.read(buf, sizeof buf);
        if (n < 0) break; // gone: the next wait ends the door
        answer.feed(std::string_view(buf, static_cast<std::size_t>(n)));
        if (n == 0 && (fds[0].revents & hung_up_events)) break;
    }
}

bool kit_wait_writable(int fd, int ms) {
    pollfd p{fd, POLLOUT, 0};
    int ready = wait_ready(&p, 1, ms);
    return (ready >= 0 || errno == EINTR) && !(p.revents & hung_up_events);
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
        pollfd fds[2] = {{signals_wake_fd(), POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        int timeout_ms = 1000; // a lost wake-up costs a second at most
        if (kit.remote && carrier) {
            fds[count++].fd = kit.remote->fd();
            if (double s = kit.remote->carrier_poll_interval(); s > 0)
                timeout_ms = static_cast<int>(s * 1000) + 1;
        }
        int ready = wait_ready(fds, count, timeout_ms);
        if (ready > 0 && fds[0].revents) signals_drain();
        if (count > 1 && ready > 0 && fds[1].revents) {
            char buf[256];
            if (kit_caller_gone(kit.remote->read(buf, sizeof buf),
                                fds[1].revents))
                carrier = false;
        }
        if (count > 1 && ready == 0 && !kit_line_carrier(*kit.remote))
            carrier = false;
    }
    return carrier;
}

void kit_read_console(short revents, const KeyHandlers &to) {
    if (!(revents & POLLIN)) {
        console_lost();
        return;
    }
    char buf[256];
    long n = kit.console.read_input(buf, sizeof buf);
    if (n < 0) {
        console_lost();
        return;
    }
    std::vector<KeyEvent> events;
    kit.keyboard.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                      events);
    // A paste's quiet time counts from its last byte.
    if (kit.keyboard.in_paste() && n > 0)
        kit.console_escape_since = kit_now();
    else
        note_escape(kit.keyboard.waiting(), kit.console_escape_since);
    for (const KeyEvent &e : events) {
        if (kit.end.due) return;
        to.sysop(e);
    }
}

namespace {
// A key wait's own end (kit_next_key_within), or 0 for none.
double wake_by = 0;
} // namespace

void kit_wait_once(bool block, const KeyHandlers &to) {
    service_clock();
    kit_leave_if_due();
    kit_flush();
    kit_leave_if_due();

    KeySource list[2];
    int count = sources(list);
    pollfd fds[6];
    fds[0] = {signals_wake_fd(), POLLIN, 0};
    for (int i = 0; i < count; ++i)
        fds[i + 1] = {list[i].fd, POLLIN, 0};
    // The caller's output descriptor, when it is a second one (stdio
    // pipes): its reader going away shows there as an error at once.
    pollfd &line_out = fds[count + 1];
    line_out = {-1, 0, 0};
    if (kit.remote && kit.remote->output_fd() != kit.remote->fd())
        line_out.fd = kit.remote->output_fd();
    // The door's watched files, while it listens for their changes.
    pollfd &watched = fds[count + 2];
    watched = {file_watch::fd(), POLLIN, 0};
    // Room on the console's terminal for a frame it has not taken yet.
    pollfd &console_out = fds[count + 3];
    console_out = {-1, POLLOUT, 0};
    if (kit.console.is_open() && kit.console.waiting() > 0)
        console_out.fd = kit.console.write_fd();

    int timeout_ms = 0;
    double now = kit_now();
    if (block) {
        double seconds = kit.clock.seconds_to_next_check(now);
        if (kit.remote && kit.remote->carrier_poll_interval() > 0)
            seconds = std::min(seconds, kit.remote->carrier_poll_interval());
        seconds = std::min(seconds, kit.console.seconds_to_retry());
        seconds = std::min(seconds, file_watch::seconds_to_due(now));
        if (wake_by > 0) seconds = std::min(seconds, wake_by - now);
        for (int i = 0; i < count; ++i)
            if (*list[i].escape_since > 0)
                seconds = std::min(seconds, list[i].escape_deadline() - now);
        timeout_ms =
            static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000.0)) + 1;
    }
    int ready = wait_ready(fds, static_cast<nfds_t>(count + 4), timeout_ms);
    if (ready < 0 && errno != EINTR) kit_leave(exit_code::carrier_lost, false);
    if (signals_hang_up_pending()) kit_leave(exit_code::carrier_lost, false);
    if (ready > 0 && line_out.revents && !kit_line_carrier(*kit.remote))
        kit_leave(exit_code::carrier_lost, false);
    if (ready > 0 && fds[0].revents) signals_drain();
    if (ready > 0 && watched.revents) file_watch::ready(kit_now());
    // The frame goes on the next round's drawing; a terminal gone there is
    // the console lost.
    if (ready > 0 && (console_out.revents & hung_up_events)) console_lost();
    for (int i = 0; i < count; ++i) {
        if (ready > 0 && fds[i + 1].revents)
            list[i].ready(fds[i + 1].revents, to);
        kit_leave_if_due();
    }
    now = kit_now();
    for (int i = 0; i < count; ++i) {
        if (*list[i].escape_since > 0 && now >= list[i].escape_deadline())
            list[i].timed_out(to);
        kit_leave_if_due();
    }
    if (ready <= 0 && kit.remote && !kit_line_carrier(*kit.remote))
        kit_leave(exit_code::carrier_lost, false);
}

char kit_next_key(bool wait) {
    for (;;) {
        if (kit.chat.running) {
            // Time in chat does not count against inactivity.
            kit.clock.key_pressed(kit_now());
            kit_wait_once(true, session_keys);
            if (kit.chat.over) chat_end();
            continue;
        }
        if (!kit.keys.empty()) {
            char c = kit.keys.front();
            kit.keys.pop_front();
            kit.clock.key_pressed(kit_now());
            return c;
        }
        // A watched file changed while the door listens: no key, and the
        // inactivity count runs on.
        if (file_watch::hand_over(kit_now())) return 0;
        kit_wait_once(wait, session_keys);
        if (!wait && kit.keys.empty() && !kit.chat.running) return 0;
    }
}

char kit_next_key_within(double seconds) {
    double deadline = kit_now() + seconds;
    for (;;) {
        char c = kit_next_key(false);
        if (c != 0 || kit_now() >= deadline) return c;
        wake_by = deadline;
        kit_wait_once(true, session_keys);
        wake_by = 0;
    }
}
