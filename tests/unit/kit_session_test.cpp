// The session's say over a write the caller is not taking and over the
// door's end: what happens on the way is noted, and only the wait and the
// od_ calls end the door, once they are back at their own level.
#include "fakes/full_terminal.h"
#include "fakes/kit_fixture.h"
#include "fakes/live_session.h"
#include "kit/doorkit.h"
#include "kit/line/connection_socket.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Death tests start the test program again for the child, as threadsafe
// style does, so no other test's state goes with it. Under qemu-user (a
// cross build's tests, VELNORA_EMULATOR set) the program cannot be started
// by itself: the child is then forked, which is the same here, each test
// being its own process under ctest.
void reexec_for_death_tests() {
    GTEST_FLAG_SET(death_test_style,
                   std::getenv("VELNORA_EMULATOR") ? "fast" : "threadsafe");
}

using KitSession = LiveSessionTest;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t)
        .count();
}

// The sysop's keys typed while the caller takes nothing: the end they ask
// for is noted, the rest of the write given up, and the write returns for
// the door to leave from its own call; other keys wait for the door and the
// write goes on waiting.
TEST_F(KitSession, SysopKeysWhileTheCallerTakesNothing) {
    const std::string screen(1 << 20, 'x');
    struct {
        const char *what;
        const char *keys;
        bool ends;
        int code;
        bool hang_up;
    } cases[] = {
        {"Alt-H hangs up", "\x1bh", true, 2, true},
        {"Alt-L locks out", "\x1bl", true, 2, true},
        {"Alt-D drops to the board",
         "\x1b"
         "d",
         true, 5, false},
        {"a plain key is kept for the door", "k", false, 0, false},
    };
    for (const auto &c : cases) {
        TearDown(); // each case on a fresh line and console
        SetUp();
        std::thread sysop([this, &c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::string k = c.keys;
            ASSERT_EQ(::write(master_, k.data(), k.size()),
                      static_cast<ssize_t>(k.size()));
        });
        // A key that asks for no end lets the write wait for the caller's
        // time: it is cut short to end that case after a second. A key
        // that asks for one ends the write well before: its time, a few
        // seconds, only bounds the write if the key did not act, so that
        // fault fails here in seconds rather than at the inactivity limit.
        kit.clock.start_seconds(kit_now(), c.ends ? 3.0 : 1.0, 0);
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(kit_send(screen)) << c.what; // the rest counts as sent
        double took = seconds_since(start);
        sysop.join();
        EXPECT_EQ(kit.remote->unsent(), 0u) << c.what;
        EXPECT_EQ(kit.end.due, c.ends) << c.what;
        if (c.ends) {
            EXPECT_GE(took, 0.25) << c.what;
            EXPECT_LT(took, 0.8) << c.what;
            EXPECT_EQ(kit.end.code, c.code) << c.what;
            EXPECT_EQ(kit.end.hang_up, c.hang_up) << c.what;
            EXPECT_TRUE(kit.keys.empty()) << c.what;
        } else {
            EXPECT_GE(took, 0.9) << c.what; // waited for the time to run out
            ASSERT_EQ(kit.keys.size(), 1u) << c.what;
            EXPECT_EQ(kit.keys.front(), 'k') << c.what;
        }
        TearDown();
    }
}

// A frame the sysop's terminal has not taken goes as soon as the terminal
// reads again: the wait wakes for room on it, not only on its retry timer.
TEST_F(KitSession, TheWaitWakesWhenTheConsoleHasRoomAgain) {
    fill_terminal(slave_);
    kit.screens.text("a frame the terminal cannot take yet");
    kit_draw_console();
    ASSERT_GT(kit.console.waiting(), 0u);
    const double retry = kit.console.seconds_to_retry();
    ASSERT_LT(retry, 1.0);

    // The terminal reads again a moment into the wait, and from then on.
    std::atomic<bool> done{false};
    std::thread terminal([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        char buf[4096];
        while (!done)
            if (::read(master_, buf, sizeof buf) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto start = std::chrono::steady_clock::now();
    kit_wait_turn(true);
    double woke = seconds_since(start);
    // What waited goes on the rounds after.
    while (kit.console.waiting() > 0 && seconds_since(start) < 2.0)
        kit_wait_turn(false);
    done = true;
    terminal.join();
    EXPECT_EQ(kit.console.waiting(), 0u);
    EXPECT_GE(woke, 0.03) << "the wait did not wait for the terminal";
    // Well inside one retry: the terminal's room woke the wait.
    EXPECT_LT(woke, 0.04 + (retry - 0.04) / 2) << woke << " s to wake";
}

// The first reason to end stands; once the door is to end, nothing more
// reaches either screen before it leaves.
TEST_F(KitSession, TheFirstEndStandsAndNothingMoreIsShown) {
    kit_end(3, false);
    kit_end(2, true);
    EXPECT_TRUE(kit.end.due);
    EXPECT_EQ(kit.end.code, 3);
    EXPECT_FALSE(kit.end.hang_up);
    std::string pending = kit.screens.caller_pending();
    kit_write("after the end");
    EXPECT_EQ(kit.screens.caller_pending(), pending);
    EXPECT_EQ(kit.screens.screen().at(1, 1).ch, ' ');
}

// A caller gone under a flush: the flush returns with the end noted (the
// door does not leave from inside it); the od_ call that flushed leaves,
// with exit code 1.
TEST_F(KitSession, ACallerGoneUnderAFlushEndsTheDoorFromTheOdCall) {
    ::shutdown(pair_[0], SHUT_RDWR);
    kit_write("menu");
    kit_flush();
    EXPECT_TRUE(kit.end.due);
    EXPECT_EQ(kit.end.code, 1);
    EXPECT_FALSE(kit.end.hang_up);
    reexec_for_death_tests();
    EXPECT_EXIT(od_printf("more"), ::testing::ExitedWithCode(1), "");
}

// A line whose letting go ends the door again: a second way out found
// while the door leaves.
class EndsAgainOnClose : public Connection {
  public:
    explicit EndsAgainOnClose(int fd) : fd_(fd) {}
    int fd() const override { return fd_; }
    long read(char *, std::size_t) override { return 0; }
    Sent write(std::string_view) override { return Sent::all; }
    bool carrier() override { return true; }
    void close(bool) override { kit_leave(7, false); }

  private:
    int fd_;
};

// The leaving entered again on its way ends the process at once with the
// second exit code, and gives the sysop's terminal back first: its
// settings as they were before the door took it, the door's screen left.
TEST(KitLeave, ASecondWayOutWhileLeavingGivesTheTerminalBack) {
    kit_reset();
    int master, slave, pair[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    termios before{};
    tcgetattr(slave, &before);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        kit.phase = StartPhase::running;
        kit.remote = std::make_unique<EndsAgainOnClose>(pair[1]);
        if (!kit.console.open(slave, slave)) _exit(90);
        kit.clock.start(kit_now(), 60, 0);
        kit_leave(0, false);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    std::string shown;
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
        shown.append(buf, static_cast<std::size_t>(n));
    EXPECT_NE(shown.find("\x1b[?1049l"), std::string::npos)
        << "the door's screen is left";
    for (int fd : {master, slave, pair[0], pair[1]})
        ::close(fd);
    kit_reset();
}

// The kit's reset reaches every owner of its state, not only KitState's
// fields: what a test leaves in the kit, in od_control or in the file
// watch is gone for the next test run in the same process.
TEST(KitReset, EveryPartOfTheStateStartsAfresh) {
    char name[] = "/tmp/velnora-reset-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    kit_reset();
    kit.phase = StartPhase::running;
    kit.keys.push_back('k');
    kit.end = {true, exit_code::time_up, false};
    kit.writes = 9;
    std::strcpy(kit.config_name, "my.cfg");
    od_control.node = 4;
    od_control.config_file = kit.config_name;
    file_watch::listen(true);
    ASSERT_TRUE(file_watch::add((std::string(name) + "/NODE.DAB").c_str()));
    ASSERT_GE(file_watch::fd(), 0);

    kit_reset();
    EXPECT_EQ(kit.phase, StartPhase::before);
    EXPECT_TRUE(kit.keys.empty());
    EXPECT_FALSE(kit.end.due);
    EXPECT_EQ(kit.writes, 0u);
    EXPECT_STREQ(kit.config_name, "");
    EXPECT_EQ(od_control.node, 0);
    EXPECT_EQ(od_control.config_file, nullptr);
    file_watch::listen(true);
    EXPECT_EQ(file_watch::fd(), -1); // no descriptor until a file is added
    file_watch::listen(false);
    kit_reset();
    std::filesystem::remove_all(name);
}

// Start-up runs once: the configuration hook reads its settings and
// leaves, a kit call made inside it starts nothing, and the clock starts
// with the inactivity limit the hook set.
int hook_calls = 0;
void reading_hook() {
    ++hook_calls;
    od_init();       // from inside the hook: nothing starts
    od_printf("in"); // kit calls meanwhile do not start the kit either
    od_control.inactivity = 7;
}

[[noreturn]] void start_with_the_hook(int terminal) {
    dup2(terminal, 0);
    dup2(terminal, 1);
    kit.phase = StartPhase::before; // a fresh kit in this child
    std::memset(&od_control, 0, sizeof od_control);
    od_control.force_local = true;
    od_control.config_hook = reading_hook;
    od_init();
    od_init(); // started already: nothing again
    std::fprintf(stderr, "hook %d, running %d, idle limit %d\n", hook_calls,
                 kit.phase == StartPhase::running,
                 kit.clock.idle_seconds_left(kit_now()));
    kit_console_restore(kit.console);
    std::fflush(stderr);
    _exit(0);
}

TEST(KitStart, TheHookReadsOnceAndTheClockStartsWithItsSettings) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    reexec_for_death_tests();
    EXPECT_EXIT(start_with_the_hook(slave), ::testing::ExitedWithCode(0),
                "hook 1, running 1, idle limit 7");
    ::close(slave);
    ::close(master);
}

} // namespace
