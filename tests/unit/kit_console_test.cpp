// The sysop's terminal around the door's run: raw while the door runs and
// normal when lent to a shell, and what stays on it after the door ends
// (the caller window, then what was written on standard error meanwhile).
#include "fakes/full_terminal.h"
#include "kit/base/terminal_settings.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_writer.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(LocalConsole, WindowTextKeepsWhatShows) {
    struct {
        const char *name;
        // A plain function pointer, so the lambdas below capture nothing; each draws on a new
        // ScreenWriter and cannot affect the next case.
        void (*draw)(ScreenWriter &);
        int columns;
        std::string text;
    } cases[] = {
        {"empty", [](ScreenWriter &) {}, 80, ""},
        {"trailing blanks and bottom rows left out",
         [](ScreenWriter &s) { s.text("hi   \n\r\n\rthere"); }, 80,
         "hi\r\n\r\nthere\r\n"},
        {"coloured blanks show, colour reset at the end",
         [](ScreenWriter &s) {
             // The low four bits are the text colour, the next three the background: 0x1F is 15 on
             // 1, bright white on blue. PC blue is 1 but ANSI blue is 4, hence 97;44 in the
             // expected text.
             s.colour(0x1F);
             s.text("  ");
         },
         80, "\x1b[0;97;44m  \x1b[0m\r\n"},
        {"cut to the terminal's width",
         [](ScreenWriter &s) { s.text("abcdef"); }, 3, "abc\r\n"},
        {"CP437 as UTF-8", [](ScreenWriter &s) { s.text("\x82"); }, 80,
         "\u00e9\r\n"},
    };
    for (const auto &c : cases) {
        ScreenWriter s;
        c.draw(s);
        EXPECT_EQ(LocalConsole::window_text(s.screen(), c.columns), c.text)
            << c.name;
    }
}

// A pseudo-terminal stands in for the sysop's: the console under test draws on slave_, and the
// test reads at master_ what a sysop would see.
class ConsoleOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        // Lets shown() stop when the terminal has nothing more to give; a blocking read would wait
        // for output that may not come.
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        ::close(slave_);
        ::close(master_);
    }
    // Takes what has been written since the last call and removes it. Tests also call it just to
    // discard earlier output, so that the next check sees one step's bytes alone.
    std::string shown() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    // The settings belong to the terminal, not to a descriptor, so reading them through slave_
    // shows what the console has set.
    bool canonical() {
        struct termios t {};
        tcgetattr(slave_, &t);
        return t.c_lflag & ICANON;
    }
    int master_ = -1, slave_ = -1;
};

TEST_F(ConsoleOnPty, DiagnosticsFollowTheLastScreenAfterRestore) {
    // Standard error on the console's terminal, as when a sysop starts the
    // door by hand.
    int saved = dup(2);
    dup2(slave_, 2);
    LocalConsole console;
    ASSERT_TRUE(console.open(slave_, slave_));
    // Written while the console is open: it has to be held back until the restore, so it may not
    // turn up in `during`.
    std::fprintf(stderr, "DOOR_DRIVE_D=/x: not a directory\n");
    ScreenWriter s;
    s.text("Returning you to");
    console.render(s.screen(), false);
    // Empties the terminal before the restore, so `after` holds just what the restore itself
    // wrote.
    std::string during = shown();
    kit_console_restore(console);
    // Descriptor 2 goes back before the ASSERTs below, since a failing one returns from the test
    // and would leave standard error on a closed terminal.
    dup2(saved, 2);
    ::close(saved);
    std::string after = shown();
    EXPECT_EQ(during.find("not a directory"), std::string::npos)
        << "drawn over by the door's screen";
    // The order matters: text written before the alternate screen is left would vanish with it, so
    // the window's text and then the note must come after this sequence.
    std::size_t leave = after.find("\x1b[?1049l");
    std::size_t screen = after.find("Returning you to\r\n");
    std::size_t note = after.find("DOOR_DRIVE_D=/x: not a directory");
    ASSERT_NE(leave, std::string::npos);
    ASSERT_NE(screen, std::string::npos);
    ASSERT_NE(note, std::string::npos);
    EXPECT_LT(leave, screen);
    EXPECT_LT(screen, note);
    EXPECT_NE(after.find("\x1b[?2004l"), std::string::npos);
}

TEST_F(ConsoleOnPty, LentToAShellInNormalModeThenRawAgain) {
    LocalConsole console;
    ASSERT_TRUE(console.open(slave_, slave_));
    EXPECT_FALSE(canonical());
    shown();
    kit_console_suspend(console);
    EXPECT_TRUE(canonical());
    EXPECT_FALSE(console.is_open()); // not drawn, not read meanwhile
    EXPECT_NE(shown().find("\x1b[?1049l"), std::string::npos);
    console.resume();
    EXPECT_FALSE(canonical());
    EXPECT_NE(shown().find("\x1b[?1049h\x1b[?2004h"), std::string::npos);
    // Everything is drawn again, the unchanged cells too.
    ScreenWriter s;
    s.text("menu");
    console.render(s.screen(), false);
    // Discards the first drawing of the menu, so the one looked for below can come only from the
    // render after resume().
    shown();
    kit_console_suspend(console);
    console.resume();
    console.render(s.screen(), false);
    EXPECT_NE(shown().find("menu"), std::string::npos);
    kit_console_restore(console);
    EXPECT_TRUE(canonical());
}

// The monotonic clock, so a change of the system's time cannot upset the measured waits.
double now_seconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST_F(ConsoleOnPty, TerminalThatStopsReadingHoldsNothingUp) {
    LocalConsole console;
    ASSERT_TRUE(console.open(slave_, slave_));
    shown();
    fill_terminal(slave_);
    // A full redraw is the largest frame there is.
    ScreenWriter full;
    for (int i = 0; i < TextScreen::window_rows * TextScreen::columns - 1;
         ++i) {
        // The colour changes from each cell to the next (i = 18 gives 126, i = 19 gives 133 & 127
        // = 5), so no two neighbours can share a colour sequence and the frame grows as long as it
        // can.
        full.colour(static_cast<std::uint8_t>((i * 7) & 0x7F));
        full.text(std::string(1, static_cast<char>(0xB0 + i % 3)));
    }
    full.status_row(24, std::string(80, '\xDB'), 0x1F);
    full.status_row(25, std::string(80, '\xB2'), 0x4E);
    // A second console, never opened, measures the frame, so the one under test keeps its own
    // record of what its terminal last took.
    LocalConsole sizing;
    std::size_t largest_frame = sizing.frame(full.screen(), true).size();

    double started = now_seconds();
    ScreenWriter s;
    for (int i = 0; i < 300; ++i) {
        s.clear();
        s.text("frame " + std::to_string(i));
        // The bell is asked for once, at frame 7, and has to outlast the 292 renders after it.
        // Frame 150 is the one large frame, put in the middle to show whether skipped frames are
        // kept.
        console.render(i == 150 ? full.screen() : s.screen(), i == 7);
        // Checked after every render: what waits may be the rest of one frame, never a queue that
        // grows with each new one.
        ASSERT_LE(console.waiting(), largest_frame) << "after frame " << i;
    }
    // Spread over 300 renders, even a wait of 10 ms in each would add up to 3 seconds.
    EXPECT_LT(now_seconds() - started, 1.0) << "the renders waited";
    EXPECT_GT(console.waiting(), 0u) << "the terminal never filled";
    EXPECT_LT(console.seconds_to_retry(), 1.0);

    // The terminal reads again: what was waiting goes, then the screen as
    // it is now, with the bell that rang meanwhile.
    std::string read = shown();
    // Rendering and reading take turns because only reading makes room in the terminal: one render
    // may do no more than send the old remainder, and the next brings the screen up to date.
    console.render(s.screen(), false);
    read += shown();
    console.render(s.screen(), false);
    read += shown();
    EXPECT_EQ(console.waiting(), 0u);
    // With nothing waiting no retry is due, so the answer is a time far off.
    EXPECT_GT(console.seconds_to_retry(), 1e6);
    // Only the cells that differ from the frame it last took are sent.
    EXPECT_NE(read.find("299"), std::string::npos);
    // U+2591 is CP437's 0xB0, which only the large frame uses (cells 0, 3, 6 and so on), so
    // finding it would mean frame 150 was sent.
    EXPECT_EQ(read.find("\u2591"), std::string::npos)
        << "frames the terminal could not take were queued";
    EXPECT_NE(read.find('\a'), std::string::npos) << "the bell was lost";
    kit_console_restore(console);
    EXPECT_TRUE(canonical());
    EXPECT_NE(shown().find("\x1b[?1049l"), std::string::npos);
}

TEST_F(ConsoleOnPty, RestoreOfATerminalThatReadsNothingEndsSoon) {
    LocalConsole console;
    ASSERT_TRUE(console.open(slave_, slave_));
    ScreenWriter s;
    s.text("Returning you to");
    console.render(s.screen(), false);
    shown();
    fill_terminal(slave_);
    // This change meets a full terminal that is not read again, so the restore has to give up on
    // its output instead of waiting for room.
    s.text(" the board");
    console.render(s.screen(), false);
    double started = now_seconds();
    kit_console_restore(console);
    double took = now_seconds() - started;
    EXPECT_LT(took, 2.0);
    EXPECT_TRUE(canonical()) << "the settings are put back all the same";
    EXPECT_FALSE(console.is_open());
}

TEST_F(ConsoleOnPty, HalfSentFrameIsCutCleanlyWhenTheScreenIsLeft) {
    LocalConsole console;
    ASSERT_TRUE(console.open(slave_, slave_));
    shown();
    fill_terminal(slave_);
    ScreenWriter s;
    s.colour(0x1E);
    s.text("colour that never arrives");
    console.render(s.screen(), false);
    ASSERT_GT(console.waiting(), 0u);
    // The terminal reads again only once the shell is being started.
    std::string read;
    int flags = fcntl(master_, F_GETFL);
    // Reads while kit_console_suspend() runs on the main thread. The delay lets the suspend meet a
    // full terminal first.
    std::thread reader([&] {
        usleep(100 * 1000);
        // Blocking from here on, so a pause in the output does not end the loop.
        fcntl(master_, F_SETFL, flags & ~O_NONBLOCK);
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            read.append(buf, static_cast<std::size_t>(n));
            // Searches all that was read, so a sequence split between two reads is still found.
            // The slave stays open, so this is what ends the loop once the output stops.
            if (read.find("\x1b[?1049l") != std::string::npos) break;
        }
    });
    kit_console_suspend(console);
    // The thread fills `read`, so it must have ended before the checks look there.
    reader.join();
    fcntl(master_, F_SETFL, flags);
    EXPECT_TRUE(canonical());
    // CAN (0x18) makes a terminal drop an escape sequence it is in the middle of; without it, a
    // half-sent colour code could swallow the start of the codes that leave the screen.
    std::size_t leave = read.find("\x18\x1b[?2004l");
    ASSERT_NE(leave, std::string::npos) << "no CAN before the way out";
    EXPECT_EQ(read.find("never arrives"), std::string::npos)
        << "the frame for the left screen was sent after all";
    console.resume();
    kit_console_restore(console);
}

TEST(TerminalSettings, RawModesAndTheWayBack) {
    struct Case {
        const char *name;
        RawMode mode;
        // With VMIN 0 a read can return without a key; with 1 a blocking read waits for at least
        // one byte.
        cc_t vmin;
    } cases[] = {
        {"the sysop's keyboard", RawMode::keyboard, 0},
        {"the caller's line", RawMode::line, 1},
    };
    for (const Case &c : cases) {
        int master, slave;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios before{};
        tcgetattr(slave, &before);
        TerminalSettings t;
        ASSERT_TRUE(t.save(slave)) << c.name;
        ASSERT_TRUE(t.raw(c.mode)) << c.name;
        termios raw{};
        tcgetattr(slave, &raw);
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG)) << c.name;
        EXPECT_FALSE(raw.c_oflag & OPOST) << c.name;
        EXPECT_EQ(raw.c_cc[VMIN], c.vmin) << c.name;
        // A crash puts the terminal back...
        terminal_settings_restore_all();
        termios after{};
        tcgetattr(slave, &after);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
        EXPECT_EQ(after.c_oflag, before.c_oflag) << c.name;
        // ... and one put back or forgotten is left as it is.
        ASSERT_TRUE(t.raw(c.mode)) << c.name;
        ASSERT_TRUE(t.restore()) << c.name;
        termios odd = before;
        // Echo off marks the terminal as changed by someone else after the restore: a second
        // restore from the saved settings would turn it on again.
        odd.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(slave, TCSANOW, &odd);
        terminal_settings_restore_all();
        tcgetattr(slave, &after);
        EXPECT_FALSE(after.c_lflag & ECHO) << c.name << ": restored twice";
        // Raw again without a new save(): the settings saved at the start outlast a restore().
        ASSERT_TRUE(t.raw(c.mode)) << c.name;
        // After this the terminal is no longer among those put back, so it stays raw.
        t.forget();
        terminal_settings_restore_all();
        tcgetattr(slave, &after);
        EXPECT_FALSE(after.c_lflag & ICANON) << c.name << ": forgotten";
        ::close(slave);
        ::close(master);
    }
    TerminalSettings none;
    // A descriptor that is no terminal cannot be saved, and raw() refuses without saved settings,
    // as there would be no way back.
    EXPECT_FALSE(none.save(-1));
    EXPECT_FALSE(none.raw(RawMode::line));
}

} // namespace
