// The sysop's terminal around the door's run: raw while the door runs and
// normal when lent to a shell, and what stays on it after the door ends
// (the caller window, then what was written on standard error meanwhile).
#include "kit/screen/local_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(LocalConsole, WindowTextKeepsWhatShows) {
    struct {
        const char *name;
        void (*draw)(TextScreen &);
        int columns;
        std::string text;
    } cases[] = {
        {"empty", [](TextScreen &) {}, 80, ""},
        {"trailing blanks and bottom rows left out",
         [](TextScreen &s) { s.put("hi   \n\r\n\rthere"); }, 80,
         "hi\r\n\r\nthere\r\n"},
        {"coloured blanks show, colour reset at the end",
         [](TextScreen &s) {
             s.set_attr(0x1F);
             s.put("  ");
         },
         80, "\x1b[0;97;44m  \x1b[0m\r\n"},
        {"cut to the terminal's width", [](TextScreen &s) { s.put("abcdef"); },
         3, "abc\r\n"},
        {"CP437 as UTF-8", [](TextScreen &s) { s.put("\x82"); }, 80,
         "\u00e9\r\n"},
    };
    for (const auto &c : cases) {
        TextScreen s;
        c.draw(s);
        EXPECT_EQ(LocalConsole::window_text(s, c.columns), c.text) << c.name;
    }
}

class ConsoleOnPty : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        ::close(slave_);
        ::close(master_);
    }
    std::string shown() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master_, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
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
    std::fprintf(stderr, "DOOR_DRIVE_D=/x: not a directory\n");
    TextScreen s;
    s.put("Returning you to");
    console.render(s, false);
    std::string during = shown();
    console.restore();
    dup2(saved, 2);
    ::close(saved);
    std::string after = shown();
    EXPECT_EQ(during.find("not a directory"), std::string::npos)
        << "drawn over by the door's screen";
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
    console.suspend();
    EXPECT_TRUE(canonical());
    EXPECT_FALSE(console.is_open()); // not drawn, not read meanwhile
    EXPECT_NE(shown().find("\x1b[?1049l"), std::string::npos);
    console.resume();
    EXPECT_FALSE(canonical());
    EXPECT_NE(shown().find("\x1b[?1049h\x1b[?2004h"), std::string::npos);
    // Everything is drawn again, the unchanged cells too.
    TextScreen s;
    s.put("menu");
    console.render(s, false);
    shown();
    console.suspend();
    console.resume();
    console.render(s, false);
    EXPECT_NE(shown().find("menu"), std::string::npos);
    console.restore();
    EXPECT_TRUE(canonical());
}

} // namespace
