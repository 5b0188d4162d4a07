/*
 * Gathers keys from the sysop's terminal and the remote line into one queue, kit.keys, and hands
 * them to the door one at a time. The door's calls all come down to kit_next_key, which runs
 * wait_once while the queue is empty. Each such round also services the clock, flushes output and
 * watches for signals and a lost carrier. Any of these may leave through od_exit, so a read by the
 * door need not return.
 */
#include "kit/doorkit.h"
#include "kit/kit_state.h"
#include "kit/signals.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <poll.h>
#include <vector>

namespace {

// How long a lone ESC waits for the rest of an escape sequence.
constexpr int escape_wait_ms = 50;

void say(const char *text) {
    kit_write(text);
    kit_flush();
}

} // namespace

// CR, LF, and CR followed by LF or NUL are one Enter, delivered as CR.
void kit_queue_key(char c) {
    // The flag is updated before the early return, so CR LF LF is two Enters: the first LF is
    // swallowed and clears the flag, the second is queued as CR.
    bool was_cr = kit.after_cr;
    kit.after_cr = c == '\r';
    if (was_cr && (c == '\n' || c == '\0')) return;
    kit.keys.push_back(c == '\n' ? '\r' : c);
}

namespace {

// The cases that call od_exit need no break, as it ends the process.
void sysop_hot_key(HotKey hot) {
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
        // The last minute cannot be taken away: with 2 minutes left one goes, with 1 nothing
        // happens.
        if (kit.clock.minutes_left(kit_now()) > 1) kit.clock.add_minutes(-1);
        break;
    case HotKey::chat:
    case HotKey::shell:
    case HotKey::none:
        break;
    }
}

void read_local_keyboard() {
    char buf[256];
    long n = kit.console.read_input(buf, sizeof buf);
    if (n < 0) {
        if (!kit.remote)
            od_exit(1, FALSE); // the local caller's terminal is gone
        return;
    }
    std::vector<KeyEvent> events;
    kit.keyboard.feed(std::string_view(buf, static_cast<std::size_t>(n)),
                      events);
    // Hot keys act at once while door keys join the end of the queue, so a hot key overtakes keys
    // typed before it.
    for (const KeyEvent &e : events) {
        if (e.hot != HotKey::none)
            sysop_hot_key(e.hot);
        else
            kit_queue_key(e.key);
    }
}

void read_remote() {
    char buf[256];
    long n = kit.remote->read(buf, sizeof buf);
    if (n < 0) od_exit(1, FALSE);
    for (long i = 0; i < n; ++i)
        kit_queue_key(buf[i]);
}

// Loops because several events may be due at once, and relies on check() moving on after each
// event it reports. All of them are judged against the same moment.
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
            say("\n\rMaximum inactivity time exceeded: returning you to the "
                "BBS.\n\r");
            od_exit(4, FALSE);
        }
    }
}

// One round of waiting: sleeps in poll() until input, a signal or the next
// moment the clock has something to say, then takes what arrived.
void wait_once(bool block) {
    service_clock();
    // Whatever the door has written, a prompt for one, must be on the screens before the sleep.
    kit_flush();

    // Slot 0 is the wake descriptor. Console and remote may each be absent, so their slots are
    // remembered, with -1 for none.
    pollfd fds[3];
    nfds_t count = 0;
    int console_slot = -1, remote_slot = -1;
    fds[count++] = {signals_wake_fd(), POLLIN, 0};
    if (kit.console.is_open()) {
        console_slot = static_cast<int>(count);
        fds[count++] = {kit.console.input_fd(), POLLIN, 0};
    }
    if (kit.remote) {
        remote_slot = static_cast<int>(count);
        fds[count++] = {kit.remote->fd(), POLLIN, 0};
    }

    int timeout_ms = 0;
    if (block) {
        double seconds = kit.clock.seconds_to_next_check(kit_now());
        if (kit.remote && kit.remote->carrier_poll_interval() > 0)
            seconds = std::min(seconds, kit.remote->carrier_poll_interval());
        // Rounded up, plus 1 ms, so poll() does not wake just short of the moment and go round
        // again: 0.2504 s becomes 251, then 252 ms.
        timeout_ms = static_cast<int>(std::ceil(seconds * 1000.0)) + 1;
        if (kit.keyboard.waiting())
            timeout_ms = std::min(timeout_ms, escape_wait_ms);
    }
    int ready = poll(fds, count, timeout_ms);
    // An interrupted poll() is no error: it goes on as a round without input, once the hang-up
    // flag has been looked at.
    if (ready < 0 && errno != EINTR) od_exit(1, FALSE);
    if (signals_hang_up_pending()) od_exit(1, FALSE);
    if (ready <= 0) {
        if (kit.keyboard.waiting()) {
            std::vector<KeyEvent> events;
            kit.keyboard.timeout(events);
            // timeout() yields plain keys only, so e.hot needs no test.
            for (const KeyEvent &e : events)
                kit_queue_key(e.key);
        }
        // The carrier is asked only in rounds without input, which is why the sleep above is
        // capped by its poll interval.
        if (kit.remote && !kit.remote->carrier()) od_exit(1, FALSE);
        return;
    }
    if (fds[0].revents) signals_drain();
    if (console_slot >= 0 && fds[console_slot].revents) {
        // Input is tested first, so bytes that came along with a hang-up are still read.
        if (fds[console_slot].revents & POLLIN)
            read_local_keyboard();
        else if (!kit.remote)
            od_exit(1, FALSE);
    }
    if (remote_slot >= 0 && fds[remote_slot].revents) read_remote();
}

} // namespace

char kit_next_key(bool wait) {
    for (;;) {
        if (!kit.keys.empty()) {
            char c = kit.keys.front();
            kit.keys.pop_front();
            // The clock hears of a key when the door takes it, not when it arrives.
            kit.clock.key_pressed(kit_now());
            return c;
        }
        wait_once(wait);
        if (!wait && kit.keys.empty()) return 0;
    }
}

char od_get_key(int wait) {
    od_init();
    return kit_next_key(wait != 0);
}

// Keys that match nothing are ignored. The result is spelled as in the list: with "Yn", typing y
// gives Y and typing N gives n.
char od_get_answer(const char *keys) {
    od_init();
    for (;;) {
        int c = std::toupper(static_cast<unsigned char>(kit_next_key(true)));
        for (const char *k = keys; *k; ++k)
            if (std::toupper(static_cast<unsigned char>(*k)) == c) return *k;
    }
}

// The buffer needs max + 1 bytes, as the closing NUL goes after up to max characters. Keys outside
// the range or beyond max are ignored without an echo.
void od_input_str(char *buffer, int max, unsigned char lowest,
                  unsigned char highest) {
    od_init();
    int length = 0;
    for (;;) {
        char c = kit_next_key(true);
        // Unsigned, so that CP437 characters compare as 128 to 255: 0x82 is 130, not -126, where
        // char is signed.
        auto code = static_cast<unsigned char>(c);
        if (c == '\r') {
            kit_write("\n\r");
            break;
        }
        if (c == 8 || c == 127) {
            // With nothing typed there is nothing to rub out, and the text before the field stays.
            if (length > 0) {
                --length;
                kit_write("\b \b");
            }
            continue;
        }
        if (code >= lowest && code <= highest && length < max) {
            buffer[length++] = c;
            kit_write(std::string_view(&c, 1));
        }
    }
    buffer[length] = '\0';
}
