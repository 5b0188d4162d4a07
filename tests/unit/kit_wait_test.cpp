// The wait's modes against the events that reach them: each mode's own
// loop (the key wait's turns, a send the caller is not taking, the door's
// last send, the probe's answer, the shell's child) run on a live line (a
// socketpair) and console (a pseudo-terminal), with one event made before
// it, and what came of it read off the kit.
#include "fakes/live_session.h"
#include "kit/doorkit.h"
#include "kit/line/connection_socket.h"
#include "kit/session/charset_probe.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum Event { hang_up, console_lost, sighup, esc, sysop_q, caller_q, deadline };
constexpr int events = deadline + 1;
constexpr const char *event_names[events] = {
    "the caller hangs up", "the console is lost", "SIGHUP",
    "the sysop's Esc",     "the sysop's q",       "the caller's q",
    "a deadline"};

class KitWait : public LiveSessionTest {
  protected:
    void SetUp() override {
        LiveSessionTest::SetUp();
        signals_install();
    }

    void make(Event e) {
        switch (e) {
        case hang_up:
            ::close(pair_[0]);
            pair_[0] = -1;
            break;
        case console_lost:
            ::close(master_);
            master_ = -1;
            break;
        case sighup:
            raise(SIGHUP);
            break;
        case esc:
            ASSERT_EQ(::write(master_, "\x1b", 1), 1);
            break;
        case sysop_q:
            ASSERT_EQ(::write(master_, "q", 1), 1);
            break;
        case caller_q:
            ASSERT_EQ(::write(pair_[0], "q", 1), 1);
            break;
        case deadline:
            break;
        }
    }

    // What the kit shows after the wait: the end noted, the keys for the
    // door, a chat's text and end, the console let go, what is left unread
    // on either side, an escape still waiting for the rest of it.
    std::string outcome() {
        std::string out;
        auto add = [&out](const std::string &fact) {
            out += (out.empty() ? "" : ", ") + fact;
        };
        if (kit.end.due) add("end " + std::to_string(kit.end.code));
        for (char c : kit.keys)
            add(c == '\x1b' ? "key Esc" : std::string("key ") + c);
        if (typed_q()) add("typed q");
        if (kit.chat.over) add("chat over");
        if (!kit.console.is_open()) add("console detached");
        char c;
        if (pair_[1] >= 0 &&
            ::recv(pair_[1], &c, 1, MSG_PEEK | MSG_DONTWAIT) == 1)
            add("caller unread");
        pollfd p{slave_, POLLIN, 0};
        if (master_ >= 0 && poll(&p, 1, 0) == 1 && (p.revents & POLLIN))
            add("console unread");
        if (kit.keyboard.waiting()) add("escape waiting");
        return out;
    }

  public:
    // A q on the caller window (a chat's text).
    static bool typed_q() {
        for (int r = 1; r <= TextScreen::window_rows; ++r)
            for (int c = 1; c <= TextScreen::columns; ++c)
                if (kit.screens.screen().at(r, c).ch == 'q') return true;
        return false;
    }
    // The key wait's turns, as kit_next_key takes them (a chat's time is
    // no inactivity), until something shows or a second has gone.
    void key_wait() {
        double until = kit_now() + 1.0;
        while (kit_now() < until && !kit.end.due && kit.keys.empty() &&
               !kit.chat.over && kit.console.is_open() && !typed_q()) {
            if (kit.chat.running) kit_time_active();
            kit_wait_turn(true);
        }
    }
    // A screen's worth the caller does not read, sent.
    std::string send_stalled() {
        return kit_send(std::string(1 << 20, 'x')) ? "given up" : "gone";
    }

  protected:
};

struct ModeRow {
    const char *mode;
    // How the wait is run: its state made, then what the event did; the
    // event comes in between.
    void (*before)(KitWait &);
    std::string (*run)(KitWait &);
    const char *after[events]; // by Event
};

void nothing(KitWait &) {}
// The clock ends within a short while: a wait that is not ended by its
// event ends by the caller's time.
void short_time(KitWait &) {
    kit.clock.start_seconds(kit_now(), 0.3, 0);
}
void chatting_short_time(KitWait &) {
    chat_begin();
    kit.clock.start_seconds(kit_now(), 0.3, 0);
}
void exiting(KitWait &) {
    kit.exiting = true;
}

std::string key_wait(KitWait &t) {
    t.key_wait();
    return "";
}
std::string stalled_send(KitWait &t) {
    return t.send_stalled();
}
std::string probe(KitWait &) {
    ProbeAnswer answer;
    double until = kit_now() + 0.5;
    kit_wait_answer(*kit.remote, until, answer);
    std::string out = kit_now() < until - 0.2 ? "stopped" : "no answer";
    if (!answer.typed().empty()) out += ", answer " + answer.typed();
    return out;
}
std::string shell(KitWait &) {
    pid_t pid = fork();
    if (pid == 0) {
        usleep(300000);
        _exit(0);
    }
    signals_shell_begin();
    bool carrier = kit_wait_child(pid);
    signals_shell_end();
    return carrier ? "carrier held" : "carrier lost";
}

// Columns: the caller hangs up, the console is lost, SIGHUP, the sysop's
// Esc, the sysop's q, the caller's q, a deadline (the caller's time; the
// leaving's patience; the probe's; the shell's child ending).
const ModeRow table[] = {
    {"menu",
     short_time,
     key_wait,
     {"end 1", "console detached", "end 1", "key Esc", "key q", "key q",
      "end 3"}},
    // The console lost ends a chat beside a remote caller: it held the
    // caller in it until the time limit.
    {"chat",
     chatting_short_time,
     key_wait,
     {"end 1", "chat over, console detached", "end 1", "chat over", "typed q",
      "typed q", "end 3"}},
    {"stalled write",
     short_time,
     stalled_send,
     {"gone", "console detached, given up", "gone", "escape waiting, given up",
      "key q, given up", "caller unread, given up", "given up"}},
    // The sysop's chat text typed while the line is full is no key for the
    // door: a q there quit the door at the menu after the chat.
    {"stalled write in a chat",
     chatting_short_time,
     stalled_send,
     {"gone", "chat over, console detached, given up", "gone",
      "escape waiting, given up", "given up", "caller unread, given up",
      "given up"}},
    {"leaving",
     exiting,
     stalled_send,
     {"gone", "given up", "gone", "console unread, given up",
      "console unread, given up", "caller unread, given up", "given up"}},
    {"probe",
     nothing,
     probe,
     {"stopped", "no answer", "stopped", "console unread, no answer",
      "console unread, no answer", "no answer, answer q", "no answer"}},
    {"shell",
     nothing,
     shell,
     {"carrier lost", "carrier held", "carrier held",
      "console unread, carrier held", "console unread, carrier held",
      "carrier held", "carrier held"}},
};

TEST_F(KitWait, EachModeAgainstEachEvent) {
    for (const ModeRow &row : table) {
        for (int e = 0; e < events; ++e) {
            TearDown(); // each case on a fresh line and console
            SetUp();
            row.before(*this);
            make(static_cast<Event>(e));
            std::string ran = row.run(*this);
            std::string seen = outcome();
            if (!ran.empty()) seen += (seen.empty() ? "" : ", ") + ran;
            EXPECT_EQ(seen, row.after[e]) << row.mode << ", " << event_names[e];
        }
    }
}

// No round runs inside another's dispatch: a chat key whose text would
// flush the caller's bytes onto a full line (a stall, which waits) is
// stopped by the depth check. It is an assert, on in the sanitizer build.
TEST_F(KitWait, NoRoundRunsInsideAnothersDispatch) {
#ifdef NDEBUG
    GTEST_SKIP() << "the depth check is an assert: make asan runs it";
#else
    GTEST_FLAG_SET(death_test_style,
                   std::getenv("VELNORA_EMULATOR") ? "fast" : "threadsafe");
    chat_begin();
    ASSERT_EQ(kit.remote->write(std::string(1 << 20, 'x')), Sent::would_block);
    for (int i = 0; i < 8192 && kit.screens.caller_pending().size() < 4095; ++i)
        kit.screens.text("x");
    ASSERT_GE(kit.screens.caller_pending().size(), 4095u);
    make(caller_q);
    WaitFor w;
    w.line = kit.remote.get();
    EXPECT_DEATH(kit_wait_round(w), "a wait entered from inside a round");
#endif
}

} // namespace
