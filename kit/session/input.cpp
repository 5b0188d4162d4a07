#include "kit/doorkit.h"
#include "kit/session/chat.h"
#include "kit/session/kit_state.h"
#include "kit/session/shell.h"
#include "kit/session/signals.h"

#include <algorithm>
#include <cctype>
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

void door_sysop_key(const KeyEvent &e) {
    if (e.hot != HotKey::none)
        kit_sysop_hot_key(e.hot);
    else
        kit_queue_key(e.key);
}

constexpr KeyHandlers door_keys = {door_sysop_key, kit_queue_key};

// When each source's half-read escape sequence began, or its paste's last
// bytes came (0: neither is open).
double console_escape_since = 0;
double caller_escape_since = 0;

void note_escape(bool waiting, double &since) {
    if (!waiting)
        since = 0;
    else if (since == 0)
        since = kit_now();
}

void console_lost() {
    // Without its own terminal the local caller is gone; beside a remote
    // caller the door carries on without a console.
    if (!kit.remote) od_exit(1, FALSE);
    kit.console.detach();
}

void read_console(short revents, const KeyHandlers &to) {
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
        console_escape_since = kit_now();
    else
        note_escape(kit.keyboard.waiting(), console_escape_since);
    for (const KeyEvent &e : events)
        to.sysop(e);
}

void console_timed_out(const KeyHandlers &to) {
    std::vector<KeyEvent> events;
    kit.keyboard.timeout(events);
    console_escape_since = 0;
    for (const KeyEvent &e : events)
        to.sysop(e);
}

void read_caller(short revents, const KeyHandlers &to) {
    char buf[256];
    long n = kit.remote->read(buf, sizeof buf);
    if (n < 0 || (n == 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) &&
                  !kit.remote->carrier()))
        od_exit(1, FALSE);
    std::string keys;
    kit.caller_keys.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                         keys);
    note_escape(kit.caller_keys.waiting(), caller_escape_since);
    for (char c : keys)
        to.caller(c);
}

void caller_timed_out(const KeyHandlers &to) {
    std::string keys;
    kit.caller_keys.timeout(keys);
    caller_escape_since = 0;
    for (char c : keys)
        to.caller(c);
}

// A source of keys the wait listens to.
struct KeySource {
    int fd;
    void (*ready)(short revents, const KeyHandlers &to);
    // A half-read escape sequence: since when, how long it may wait, and
    // what ends it.
    double escape_since;
    int escape_wait_ms;
    void (*timed_out)(const KeyHandlers &to);
};

int sources(KeySource (&list)[2]) {
    int count = 0;
    if (kit.console.is_open())
        list[count++] = {kit.console.input_fd(), read_console,
                         console_escape_since, kit.keyboard.wait_ms(),
                         console_timed_out};
    if (kit.remote)
        list[count++] = {kit.remote->fd(), read_caller, caller_escape_since,
                         CallerKeys::escape_wait_ms, caller_timed_out};
    return count;
}

void service_clock() {
    double now = kit_now();
    char text[128];
    for (;;) {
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
            od_exit(3, FALSE);
        case TimeEvent::idle_warning:
            std::snprintf(text, sizeof text,
                          "\n\r\aNo input for a while: press a key, or the "
                          "door closes in %d seconds.\n\r",
                          kit.clock.idle_seconds_left(now));
            say(text);
            break;
        case TimeEvent::idle_out:
            kit_idle_out();
        }
    }
}

} // namespace

void kit_idle_out() {
    constexpr std::string_view text =
        "\n\rMaximum inactivity time exceeded: returning you to the BBS.\n\r";
    kit.screen.put(text);
    kit.caller.text(text);
    od_exit(4, FALSE);
}

void kit_queue_key(char c) {
    kit.keys.push_back(c);
}

void kit_sysop_hot_key(HotKey hot) {
    switch (hot) {
    case HotKey::hang_up:
    case HotKey::lock_out:
        od_exit(2, TRUE);
    case HotKey::drop_to_bbs:
        od_exit(5, FALSE);
    case HotKey::more_time:
        kit.clock.add_minutes(1);
        break;
    case HotKey::less_time:
        if (kit.clock.minutes_left(kit_now()) > 1) kit.clock.add_minutes(-1);
        break;
    case HotKey::chat:
        chat_run();
        break;
    case HotKey::shell:
        shell_run();
        break;
    case HotKey::none:
        break;
    }
}

namespace {

// While a write waits for a caller who has stopped reading: a hang-up,
// lock-out, drop to the BBS or time change acts at once; chat and the shell
// wait for a door that is not stuck in a write; other keys are kept for it.
void stalled_sysop_key(const KeyEvent &e) {
    if (e.hot == HotKey::chat || e.hot == HotKey::shell) return;
    door_sysop_key(e);
}

constexpr KeyHandlers stalled_keys = {stalled_sysop_key, kit_queue_key};

} // namespace

void kit_console_keys_while_stalled() {
    if (!kit.console.is_open()) return;
    pollfd p{kit.console.input_fd(), POLLIN, 0};
    if (poll(&p, 1, 0) > 0) read_console(p.revents, stalled_keys);
}

void kit_wait_once(bool block, const KeyHandlers &to) {
    service_clock();
    kit_flush();

    KeySource list[2];
    int count = sources(list);
    pollfd fds[4];
    fds[0] = {signals_wake_fd(), POLLIN, 0};
    for (int i = 0; i < count; ++i)
        fds[i + 1] = {list[i].fd, POLLIN, 0};
    // The caller's output descriptor, when it is a second one (stdio
    // pipes): its reader going away shows there as an error at once.
    pollfd &line_out = fds[count + 1];
    line_out = {-1, 0, 0};
    if (kit.remote && kit.remote->output_fd() != kit.remote->fd())
        line_out.fd = kit.remote->output_fd();

    int timeout_ms = 0;
    double now = kit_now();
    if (block) {
        double seconds = kit.clock.seconds_to_next_check(now);
        if (kit.remote && kit.remote->carrier_poll_interval() > 0)
            seconds = std::min(seconds, kit.remote->carrier_poll_interval());
        seconds = std::min(seconds, kit.console.seconds_to_retry());
        for (int i = 0; i < count; ++i)
            if (list[i].escape_since > 0)
                seconds =
                    std::min(seconds, list[i].escape_since +
                                          list[i].escape_wait_ms / 1e3 - now);
        timeout_ms =
            static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000.0)) + 1;
    }
    int ready = poll(fds, static_cast<nfds_t>(count + 2), timeout_ms);
    if (ready < 0 && errno != EINTR) od_exit(1, FALSE);
    if (signals_hang_up_pending()) od_exit(1, FALSE);
    if (ready > 0 && line_out.revents && !kit.remote->carrier())
        od_exit(1, FALSE);
    if (ready > 0 && fds[0].revents) signals_drain();
    for (int i = 0; i < count; ++i)
        if (ready > 0 && fds[i + 1].revents)
            list[i].ready(fds[i + 1].revents, to);
    now = kit_now();
    for (int i = 0; i < count; ++i)
        if (list[i].escape_since > 0 &&
            now >= list[i].escape_since + list[i].escape_wait_ms / 1e3)
            list[i].timed_out(to);
    if (ready <= 0 && kit.remote && !kit.remote->carrier()) od_exit(1, FALSE);
}

char kit_next_key(bool wait) {
    for (;;) {
        if (!kit.keys.empty()) {
            char c = kit.keys.front();
            kit.keys.pop_front();
            kit.clock.key_pressed(kit_now());
            return c;
        }
        kit_wait_once(wait, door_keys);
        if (!wait && kit.keys.empty()) return 0;
    }
}

char od_get_key(int wait) {
    od_init();
    return kit_next_key(wait != 0);
}

char od_get_answer(const char *keys) {
    od_init();
    for (;;) {
        int c = std::toupper(static_cast<unsigned char>(kit_next_key(true)));
        for (const char *k = keys; *k; ++k)
            if (std::toupper(static_cast<unsigned char>(*k)) == c) return *k;
    }
}

void od_input_str(char *buffer, int max, unsigned char lowest,
                  unsigned char highest) {
    od_init();
    int length = 0;
    for (;;) {
        char c = kit_next_key(true);
        auto code = static_cast<unsigned char>(c);
        if (c == '\r') {
            kit_write("\n\r");
            break;
        }
        if (c == 8 || c == 127) {
            if (length > 0) {
                --length;
                kit_write("\b \b");
            }
            continue;
        }
        // A control code is never a character of a line: echoed it would be
        // a command to the caller's terminal (an ENQ makes some answer with
        // their name, typed back into the door), and the caller's cursor
        // keys arrive as such codes.
        if (code < 0x20) continue;
        if (code >= lowest && code <= highest && length < max) {
            buffer[length++] = c;
            kit_write(std::string_view(&c, 1));
        }
    }
    buffer[length] = '\0';
}
