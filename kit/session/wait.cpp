// The door's wait: the clock's checks, the screens drawn and sent, then
// sleep until a key from either source, a signal or the next timer. Where
// something found on the way means the door must end, it is noted
// (kit_end) and the wait ends the door once it is back at its own level.
// A sysop chat is a mode of this wait: while one runs, the keys of both
// sides go to it.
#include "kit/doorkit.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <string>
#include <vector>

namespace {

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
    return n < 0 || (n == 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) &&
                     !kit.remote->carrier());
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

void kit_console_keys_while_stalled() {
    if (!kit.console.is_open()) return;
    pollfd p{kit.console.input_fd(), POLLIN, 0};
    constexpr KeyHandlers stalled_keys = {kit_stalled_sysop_key, kit_queue_key};
    if (poll(&p, 1, 0) > 0) kit_read_console(p.revents, stalled_keys);
}

void kit_wait_once(bool block, const KeyHandlers &to) {
    service_clock();
    kit_leave_if_due();
    kit_flush();
    kit_leave_if_due();

    KeySource list[2];
    int count = sources(list);
    pollfd fds[5];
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

    int timeout_ms = 0;
    double now = kit_now();
    if (block) {
        double seconds = kit.clock.seconds_to_next_check(now);
        if (kit.remote && kit.remote->carrier_poll_interval() > 0)
            seconds = std::min(seconds, kit.remote->carrier_poll_interval());
        seconds = std::min(seconds, kit.console.seconds_to_retry());
        seconds = std::min(seconds, file_watch::seconds_to_due(now));
        for (int i = 0; i < count; ++i)
            if (*list[i].escape_since > 0)
                seconds = std::min(seconds, list[i].escape_deadline() - now);
        timeout_ms =
            static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000.0)) + 1;
    }
    int ready = poll(fds, static_cast<nfds_t>(count + 3), timeout_ms);
    if (ready < 0 && errno != EINTR) kit_leave(exit_code::carrier_lost, false);
    if (signals_hang_up_pending()) kit_leave(exit_code::carrier_lost, false);
    if (ready > 0 && line_out.revents && !kit.remote->carrier())
        kit_leave(exit_code::carrier_lost, false);
    if (ready > 0 && fds[0].revents) signals_drain();
    if (ready > 0 && watched.revents) file_watch::ready(kit_now());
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
    if (ready <= 0 && kit.remote && !kit.remote->carrier())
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
