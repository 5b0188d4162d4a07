// The wait engine, the one place the kit waits for its descriptors, as an
// event loop's round does. Each mode of waiting is a row of one table
// (`rows`): what it listens to, which deadlines bound its sleep, where the
// sysop's keys and the caller's bytes go, and what a lost console, the
// caller's line hung up and a terminating signal mean in it. One round
// (kit_wait_round) builds one poll set from the row and the state,
// computes one timeout from the row's deadlines, polls once and dispatches
// what came in one fixed order, and stops at the first end noted. Every
// wait of the kit is a loop over rounds at its own level (wait_loops.cpp;
// a write the caller is not taking, line_send.cpp). No round runs inside
// another's dispatch: what a key asks for that would wait (the shell, the
// door's end) is noted there and done by the loop; an assert holds it (on
// in the sanitizer build). The one wait a signal handler makes is apart,
// in signals.cpp.
#include "kit/doorkit.h"
#include "kit/session/charset_probe.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <string>
#include <vector>

namespace {

constexpr short hung_up_events = POLLHUP | POLLERR | POLLNVAL;

// What a row listens to.
enum Listen : unsigned {
    to_signals = 1u << 0,      // the signals' wake-up
    to_console_keys = 1u << 1, // the sysop's keyboard
    to_caller = 1u << 2,       // the caller's bytes and hang-up
    to_line_room = 1u << 3,    // room on the line for the bytes it holds
    to_line_output = 1u << 4,  // a second output descriptor going away
    to_watched = 1u << 5,      // the door's watched files
    to_console_out = 1u << 6,  // room on the console for a frame it holds
};

// The deadlines that bound a row's sleep.
enum Bound : unsigned {
    by_clock = 1u << 0,         // the time rules' next check
    by_carrier = 1u << 1,       // a line's own carrier check (a serial
                                // port's DCD); a quiet round makes it
    by_console_retry = 1u << 2, // the console's next try at a frame
    by_watch = 1u << 3,         // the watched files' changes gathered
    by_escapes = 1u << 4,       // either source's half-read escape
    by_call = 1u << 5,          // the deadline the loop gave
    by_second = 1u << 6,        // a second: a lost wake-up costs no more
};

// Where the caller's bytes go.
enum class CallerBytes : std::uint8_t {
    unread,  // left on the line
    keys,    // decoded, each key to the row's caller handler
    answer,  // fed raw to the probe's answer
    dropped, // read and thrown away (the caller waits for the shell)
};

// What the caller's line gone (hung up, reset, its poll failed) means.
enum class OnHangUp : std::uint8_t {
    end_door,    // the door's end noted: exit code 1
    line_gone,   // the write returns Sent::gone
    stop,        // the wait is over; the next one ends the door
    carrier_off, // noted for after the shell
};

// What a terminating signal means (its wake-up ends every round).
enum class OnSignal : std::uint8_t {
    end_door, // the door's end noted: exit code 1
    stop,     // the wait is over
    judged,   // the loop judges it between rounds (the send, the shell)
};

// What the sysop's terminal gone means.
enum class OnLost : std::uint8_t {
    unwatched,  // not listened to in this row
    detach,     // beside a remote caller the door goes on without it; a
                // local caller is gone (exit code 1)
    detach_end, // the same, and the chat it held open ends
    stop,       // the console's writes are over
};

struct Row {
    WaitMode mode;
    unsigned listens;
    unsigned bounds;
    void (*sysop)(const KeyEvent &); // the sysop's keys, when read
    CallerBytes caller_bytes;
    void (*caller)(char); // each of the caller's keys, when decoded
    OnLost console_lost;
    OnHangUp hang_up;
    OnSignal signal;
    bool draws; // the console drawn at the round's end
};

void chat_caller_key(char c) {
    chat_type(ChatSide::caller, c);
}

constexpr unsigned key_wait_listens = to_signals | to_console_keys | to_caller |
                                      to_line_output | to_watched |
                                      to_console_out;
constexpr unsigned key_wait_bounds = by_clock | by_carrier |
                                     by_console_retry | by_watch | by_escapes |
                                     by_call;

// The modes, one row each, in WaitMode's order. Columns: the mode; what it
// listens to; the deadlines that bound its sleep; the sysop's keys; the
// caller's bytes, and each of the caller's keys when they are decoded;
// the console lost; the caller's line gone; a terminating signal; the
// console drawn at the round's end.
constexpr Row rows[] = {
    {WaitMode::menu, key_wait_listens, key_wait_bounds, kit_door_sysop_key,
     CallerBytes::keys, kit_queue_key, OnLost::detach, OnHangUp::end_door,
     OnSignal::end_door, false},
    {WaitMode::chat, key_wait_listens, key_wait_bounds, kit_chat_sysop_key,
     CallerBytes::keys, chat_caller_key, OnLost::detach_end, OnHangUp::end_door,
     OnSignal::end_door, false},
    {WaitMode::stalled, to_signals | to_line_room | to_console_keys, by_call,
     kit_stalled_sysop_key, CallerBytes::unread, nullptr, OnLost::detach,
     OnHangUp::line_gone, OnSignal::judged, true},
    {WaitMode::stalled_chat, to_signals | to_line_room | to_console_keys,
     by_call, kit_stalled_chat_sysop_key, CallerBytes::unread, nullptr,
     OnLost::detach_end, OnHangUp::line_gone, OnSignal::judged, true},
    {WaitMode::leaving, to_signals | to_line_room, by_call, nullptr,
     CallerBytes::unread, nullptr, OnLost::unwatched, OnHangUp::line_gone,
     OnSignal::judged, false},
    {WaitMode::probe, to_signals | to_caller, by_call, nullptr,
     CallerBytes::answer, nullptr, OnLost::unwatched, OnHangUp::stop,
     OnSignal::stop, false},
    {WaitMode::shell, to_signals | to_caller, by_second | by_carrier, nullptr,
     CallerBytes::dropped, nullptr, OnLost::unwatched, OnHangUp::carrier_off,
     OnSignal::judged, false},
    {WaitMode::console, to_console_out, by_call, nullptr, CallerBytes::unread,
     nullptr, OnLost::stop, OnHangUp::stop, OnSignal::judged, false},
};

// The row in force now: a chat started or ended changes the key wait's
// and the stall's rows from the next key on.
const Row &row_for(WaitMode mode) {
    if (mode == WaitMode::menu && kit.chat.running) mode = WaitMode::chat;
    if (mode == WaitMode::stalled && kit.chat.running)
        mode = WaitMode::stalled_chat;
    const Row &row = rows[static_cast<int>(mode)];
    assert(row.mode == mode);
    return row;
}

// The one poll set: a slot per source, in the set only when listened to.
class PollSet {
  public:
    enum Slot {
        wake,
        console_in,
        caller_in,
        room,    // the line's output descriptor, for room
        room_in, // its input, for its end, when it is another descriptor
        line_out,
        watched,
        console_out,
        slots
    };
    void add(Slot s, int fd, short events) {
        if (fd < 0) return;
        at_[s] = count_;
        fds_[count_++] = {fd, events, 0};
    }
    short revents(Slot s) const {
        return at_[s] < 0 ? 0 : fds_[at_[s]].revents;
    }
    // The kit's one wait for its descriptors: `timeout_ms` at most, -1 for
    // as long as it takes, 0 for a look.
    int poll(int timeout_ms) { return ::poll(fds_, count_, timeout_ms); }

  private:
    pollfd fds_[slots] = {};
    int at_[slots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    nfds_t count_ = 0;
};

// A line's descriptors, for room and the end of its input (on the same
// descriptor, or on its own).
void add_line_room(PollSet &set, Connection &line) {
    if (line.fd() == line.output_fd()) {
        set.add(PollSet::room, line.output_fd(), POLLOUT | POLLRDHUP);
        return;
    }
    set.add(PollSet::room, line.output_fd(), POLLOUT);
    set.add(PollSet::room_in, line.fd(), POLLRDHUP);
}

// Whether the caller's line is listened to now: the shell's stops once the
// caller is gone.
bool hears_caller(const Row &row, const WaitFor &w) {
    return (row.listens & to_caller) && w.line && (!w.carrier || *w.carrier);
}

PollSet build(const Row &row, const WaitFor &w) {
    PollSet set;
    if (row.listens & to_signals)
        set.add(PollSet::wake, signals_wake_fd(), POLLIN);
    if ((row.listens & to_console_keys) && kit.console.is_open())
        set.add(PollSet::console_in, kit.console.input_fd(), POLLIN);
    if (hears_caller(row, w)) set.add(PollSet::caller_in, w.line->fd(), POLLIN);
    if ((row.listens & to_line_room) && w.line) add_line_room(set, *w.line);
    // The caller's output descriptor, when it is a second one (stdio
    // pipes): its reader going away shows there as an error at once.
    if ((row.listens & to_line_output) && w.line &&
        w.line->output_fd() != w.line->fd())
        set.add(PollSet::line_out, w.line->output_fd(), 0);
    if (row.listens & to_watched)
        set.add(PollSet::watched, file_watch::fd(), POLLIN);
    if ((row.listens & to_console_out) && w.console)
        set.add(PollSet::console_out, w.console->write_fd(), POLLOUT);
    else if ((row.listens & to_console_out) && kit.console.is_open() &&
             kit.console.waiting() > 0)
        set.add(PollSet::console_out, kit.console.write_fd(), POLLOUT);
    return set;
}

// When each source's half-read escape sequence ends its wait (0: none).
double console_escape_deadline() {
    if (!kit.console.is_open() || kit.console_escape_since == 0) return 0;
    return kit.console_escape_since + kit.keyboard.wait_ms() / 1e3;
}

double caller_escape_deadline() {
    if (!kit.remote || kit.caller_escape_since == 0) return 0;
    return kit.caller_escape_since + CallerKeys::escape_wait_ms / 1e3;
}

// The one timeout, from every deadline the row counts.
int timeout_ms(const Row &row, const WaitFor &w, double now) {
    if (!w.block) return 0;
    constexpr double none = 86400;
    double s = none;
    if (row.bounds & by_clock) s = std::min(s, kit_time_to_next_check(now));
    if ((row.bounds & by_carrier) && hears_caller(row, w))
        if (double c = w.line->carrier_poll_interval(); c > 0)
            s = std::min(s, c);
    if (row.bounds & by_console_retry)
        s = std::min(s, kit.console.seconds_to_retry());
    if (row.bounds & by_watch) s = std::min(s, file_watch::seconds_to_due(now));
    if (row.bounds & by_escapes)
        for (double d : {console_escape_deadline(), caller_escape_deadline()})
            if (d > 0) s = std::min(s, d - now);
    if (row.bounds & by_call) s = std::min(s, w.deadline - now);
    if (row.bounds & by_second) s = std::min(s, 1.0);
    if (s >= none) return -1;
    return static_cast<int>(std::ceil(std::max(s, 0.0) * 1000.0)) + 1;
}

// What the line did, given what the poll saw on its descriptors; with
// nothing seen, the line's own carrier check.
Sent line_heard(Connection &line, short out_revents, short in_revents) {
    if (out_revents || in_revents) return line.ready(out_revents, in_revents);
    if (!line.carrier()) {
        line.lost();
        return Sent::gone;
    }
    return Sent::would_block;
}

void note_escape(bool waiting, double &since) {
    if (!waiting)
        since = 0;
    else if (since == 0)
        since = kit_now();
}

// The console's keys, each to the handler of the row in force when it
// comes; none once the door is to end.
void hand_sysop_keys(WaitMode mode, const std::vector<KeyEvent> &events) {
    for (const KeyEvent &e : events) {
        if (kit.end.due) return;
        row_for(mode).sysop(e);
    }
}

void hand_caller_keys(WaitMode mode, const std::string &keys) {
    for (char c : keys) {
        if (kit.end.due) return;
        row_for(mode).caller(c);
    }
}

// Depth of the rounds under way: a round entered from another's dispatch
// is a fault of the loops (they run what waits at their own level).
int round_depth = 0;

class Round {
  public:
    explicit Round(const WaitFor &w) : w_(w), row_(row_for(w.mode)) {}
    WaitRound run();

  private:
    void hung_up();
    void console_lost();
    void read_console(short revents);
    void read_caller(short revents);
    void escapes_timed_out();
    // The wait is over, or the door is to end: a row that hands keys on
    // acts on nothing that comes after the first end noted.
    bool over() const { return seen_.stop || (kit.end.due && row_.sysop); }

    const WaitFor &w_;
    const Row &row_;
    WaitRound seen_;
};

void Round::hung_up() {
    switch (row_.hang_up) {
    case OnHangUp::end_door:
        kit_end(exit_code::carrier_lost, false);
        break;
    case OnHangUp::line_gone:
        w_.line->lost();
        seen_.sent = Sent::gone;
        seen_.stop = true;
        break;
    case OnHangUp::stop:
        seen_.stop = true;
        break;
    case OnHangUp::carrier_off:
        *w_.carrier = false;
        break;
    }
}

void Round::console_lost() {
    if (row_.console_lost == OnLost::stop) {
        seen_.stop = true;
        return;
    }
    // Without its own terminal the local caller is gone; beside a remote
    // caller the door carries on without a console.
    if (!kit.remote) {
        kit_end(exit_code::carrier_lost, false);
        return;
    }
    kit.console.detach();
    // Only the sysop's Esc ends a chat: with the console gone it ends here,
    // and the caller is put back where the chat began.
    if (row_for(w_.mode).console_lost == OnLost::detach_end)
        kit.chat.over = true;
}

void Round::read_console(short revents) {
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
    hand_sysop_keys(w_.mode, events);
}

void Round::read_caller(short revents) {
    Connection &line = *w_.line;
    char buf[256];
    long n = line.read(buf, sizeof buf);
    std::string_view bytes(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    switch (row_.caller_bytes) {
    case CallerBytes::unread:
        return;
    case CallerBytes::answer:
        if (n >= 0) w_.answer->feed(bytes);
        if (n < 0 || (n == 0 && (revents & hung_up_events))) hung_up();
        return;
    case CallerBytes::dropped:
        if (kit_caller_gone(n, revents)) hung_up();
        return;
    case CallerBytes::keys:
        break;
    }
    if (kit_caller_gone(n, revents)) {
        hung_up();
        return;
    }
    std::string keys;
    kit.caller_keys.feed(bytes, keys);
    note_escape(kit.caller_keys.waiting(), kit.caller_escape_since);
    hand_caller_keys(w_.mode, keys);
}

// A half-read escape sequence whose wait is over: what it held is keys.
void Round::escapes_timed_out() {
    double now = kit_now();
    if (double d = console_escape_deadline(); d > 0 && now >= d) {
        std::vector<KeyEvent> events;
        kit.keyboard.timeout(events);
        kit.console_escape_since = 0;
        hand_sysop_keys(w_.mode, events);
        if (kit.end.due) return;
    }
    if (double d = caller_escape_deadline(); d > 0 && now >= d) {
        std::string keys;
        kit.caller_keys.timeout(keys);
        kit.caller_escape_since = 0;
        hand_caller_keys(w_.mode, keys);
    }
}

// One poll, then in this order: the poll failed; a terminating signal; the
// caller's second descriptor gone; the signals' wake-up; the watched
// files; the console's room; the line's room; the console's keys; the
// caller's bytes; escapes whose wait is over; a quiet round's carrier
// check; the console drawn. The first end noted stops it.
WaitRound Round::run() {
    PollSet set = build(row_, w_);
    int ready = set.poll(timeout_ms(row_, w_, kit_now()));
    if (ready < 0 && errno != EINTR) {
        hung_up();
        return seen_;
    }
    seen_.signalled = ready < 0;
    if ((row_.listens & to_signals) && signals_hang_up_pending()) {
        if (row_.signal == OnSignal::end_door)
            kit_end(exit_code::carrier_lost, false);
        if (row_.signal == OnSignal::stop) seen_.stop = true;
        if (over()) return seen_;
    }
    if (set.revents(PollSet::line_out) && !kit_line_carrier(*w_.line)) {
        hung_up();
        return seen_;
    }
    if (ready > 0 && set.revents(PollSet::wake)) {
        signals_drain();
        seen_.signalled = true;
    }
    if (ready > 0 && set.revents(PollSet::watched))
        file_watch::ready(kit_now());
    // A frame waiting goes on the next round's drawing; a terminal gone
    // there is the console lost.
    if (set.revents(PollSet::console_out) & hung_up_events) console_lost();
    if (over()) return seen_;
    if (row_.listens & to_line_room) {
        seen_.sent = line_heard(*w_.line, set.revents(PollSet::room),
                                set.revents(PollSet::room_in));
        if (seen_.sent == Sent::gone) return seen_;
    }
    if (short r = set.revents(PollSet::console_in)) read_console(r);
    if (over()) return seen_;
    if (short r = set.revents(PollSet::caller_in)) read_caller(r);
    if (over()) return seen_;
    if (row_.bounds & by_escapes) escapes_timed_out();
    if (over()) return seen_;
    if ((row_.bounds & by_carrier) && ready <= 0 && hears_caller(row_, w_) &&
        !kit_line_carrier(*w_.line))
        hung_up();
    if (row_.draws && !kit.end.due) kit_draw_console();
    return seen_;
}

} // namespace

WaitRound kit_wait_round(const WaitFor &what) {
    assert(round_depth == 0 && "a wait entered from inside a round");
    ++round_depth;
    WaitRound seen = Round(what).run();
    --round_depth;
    return seen;
}

bool kit_caller_gone(long n, short revents) {
    return n < 0 || (n == 0 && (revents & hung_up_events) &&
                     !kit_line_carrier(*kit.remote));
}

bool kit_line_carrier(Connection &line) {
    PollSet look;
    look.add(PollSet::caller_in, line.fd(), 0);
    if (line.output_fd() != line.fd())
        look.add(PollSet::line_out, line.output_fd(), 0);
    if (look.poll(0) > 0 &&
        ((look.revents(PollSet::caller_in) | look.revents(PollSet::line_out)) &
         hung_up_events))
        line.lost();
    return line.carrier();
}
