// The kit's wait with both sources live: a remote caller on a socketpair
// and the sysop's keyboard on a pseudo-terminal. Keys from each go through
// their own pipeline; only the console's can be hot keys.
#include "fakes/kit_fixture.h"
#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// The caller's end of a socketpair, as a line with nothing of its own to
// filter.
class PairLine : public Connection {
  public:
    explicit PairLine(int fd) : fd_(fd) {}
    ~PairLine() override { ::close(fd_); }
    int fd() const override { return fd_; }
    long read(char *buf, std::size_t size) override {
        ssize_t n = ::read(fd_, buf, size);
        return n > 0 ? n : n == 0 ? -1 : 0;
    }
    Sent write(std::string_view bytes) override {
        sent += bytes;
        return Sent::all;
    }
    bool carrier() override { return true; }
    void close(bool) override {}
    std::string sent;

  private:
    int fd_;
};

class KitInput : public KitStateTest {
  protected:
    void SetUp() override {
        KitStateTest::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        kit.phase = StartPhase::running;
        kit.remote = std::make_unique<PairLine>(pair_[1]);
        ASSERT_TRUE(kit.console.open(slave_, slave_));
        kit.clock.start(kit_now(), 60, 0);
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        KitStateTest::TearDown(); // the console given back, the line let go
        ::close(pair_[0]);
        ::close(slave_);
        ::close(master_);
    }
    void caller_types(std::string_view s) {
        ASSERT_EQ(::write(pair_[0], s.data(), s.size()),
                  static_cast<ssize_t>(s.size()));
    }
    void sysop_types(std::string_view s) {
        ASSERT_EQ(::write(master_, s.data(), s.size()),
                  static_cast<ssize_t>(s.size()));
    }
    // Every key that arrives within a short while.
    std::string keys_for_door() {
        std::string got;
        double until = kit_now() + 0.4;
        while (kit_now() < until)
            if (char c = kit_next_key(false)) got += c;
        return got;
    }
    int pair_[2];
    int master_ = -1, slave_ = -1;
};

TEST_F(KitInput, HotKeysComeOnlyFromTheConsole) {
    int minutes = kit.clock.minutes_left(kit_now());
    // The caller's Up, ESC d and ESC h are keys for the door.
    caller_types("\x1b[A\x1b"
                 "d\x1bh");
    EXPECT_EQ(keys_for_door(), "\x05\x1b"
                               "d\x1bh");
    EXPECT_EQ(kit.clock.minutes_left(kit_now()), minutes);
    // The sysop's Up is a hot key: one more minute, no key.
    sysop_types("\x1b[A");
    EXPECT_EQ(keys_for_door(), "");
    EXPECT_EQ(kit.clock.minutes_left(kit_now()), minutes + 1);
}

// A chat runs inside the door's wait: the keys the sysop typed after Alt-C
// in the same burst are chat text, not keys the door gets once it ends;
// the caller's keys after the sysop's Esc are the door's again.
TEST_F(KitInput, KeysAfterAltCAreTypedInTheChat) {
    const std::string &sent = static_cast<PairLine &>(*kit.remote).sent;
    sysop_types("\x1b"
                "chi\x1b");
    EXPECT_EQ(keys_for_door(), "");
    EXPECT_FALSE(kit.chat.running);
    std::size_t banner = sent.find("Chat with the sysop");
    ASSERT_NE(banner, std::string::npos) << sent;
    EXPECT_NE(sent.find("hi", banner), std::string::npos) << sent;
    caller_types("z");
    EXPECT_EQ(keys_for_door(), "z");
}

TEST_F(KitInput, EachSourceEndsItsOwnLines) {
    // The caller's CR and the sysop's LF are two Enters; each one's CR LF
    // is one.
    caller_types("a\r");
    EXPECT_EQ(keys_for_door(), "a\r");
    sysop_types("\nb\r\n");
    caller_types("\n");
    EXPECT_EQ(keys_for_door(), "\rb\r");
}

TEST_F(KitInput, APastedEscapeDIsTypedAtALinePrompt) {
    sysop_types("\x1b[200~hi \x1b"
                "dear\r\x1b[201~");
    char line[62];
    od_input_str(line, 61, 32, 126);
    EXPECT_STREQ(line, "hi dear"); // ESC refused by the range, d typed
}

TEST_F(KitInput, APasteWithNoEndEndsAfterAQuietSecond) {
    // The terminal never sends ESC[201~. Within the quiet time the sysop's
    // Up is pasted text; after it, Up is the hot key again.
    int minutes = kit.clock.minutes_left(kit_now());
    sysop_types("\x1b[200~ab");
    EXPECT_EQ(keys_for_door(), "ab");
    sysop_types("\x1b[A");
    EXPECT_EQ(keys_for_door(), "\x1b[A"); // 0.4 s after "ab": still a paste
    EXPECT_EQ(kit.clock.minutes_left(kit_now()), minutes);
    std::string late;
    for (int i = 0; i < 3; ++i)
        late += keys_for_door(); // 1.2 s of quiet
    EXPECT_EQ(late, "");
    sysop_types("\x1b[A");
    EXPECT_EQ(keys_for_door(), "");
    EXPECT_EQ(kit.clock.minutes_left(kit_now()), minutes + 1);
}

TEST_F(KitInput, CallerEscapesEchoAsTextNotCommands) {
    // A caller's sequences that a terminal would act on, typed at a prompt
    // that takes every code from 1 up: ESC and BEL are no characters of the
    // line, and what is left shows as plain cells.
    caller_types("\x1b]0;owned\a\x1b[2J\x1b[31mX\r");
    char line[42];
    od_input_str(line, 41, 1, 127);
    EXPECT_STREQ(line, "]0;ownedX");
    std::string frame =
        kit.console.frame(kit.screens.screen(), kit.screens.take_bell());
    // The frame holds the console's own moves and colours only: no OSC,
    // no caller colour, no bell.
    EXPECT_EQ(frame.find("\x1b]"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("\x1b[31m"), std::string::npos);
    EXPECT_EQ(frame.find('\a'), std::string::npos);
    EXPECT_NE(frame.find("]0;ownedX"), std::string::npos) << frame;
}

// The bytes below 32 that a line's echo may send the caller: the kit's own
// Backspace erase, line end and cursor codes.
bool only_line_codes(std::string_view sent) {
    for (char c : sent) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\b' && b != '\n' && b != '\r' && b != 0x1b)
            return false;
    }
    return true;
}

TEST_F(KitInput, ControlCodesAndCursorKeysAreNoCharactersOfALine) {
    struct {
        const char *what;
        std::string typed, line;
    } cases[] = {
        {"Left", "s\x1b[Dmi\r", "smi"},
        {"Up, Down and Right", "s\x1b[Am\x1b[Bi\x1b[C\r", "smi"},
        {"cursor keys in SS3 form", "s\x1bOAmi\x1bOD\r", "smi"},
        {"a typed ENQ (a terminal's answerback cue)", "sm\x05i\r", "smi"},
        {"bells", "a\a\a\ab\r", "ab"},
        {"Tab, Escape, form feed, NUL", "a\tb\x1b\x0c\0c\r"s, "abc"},
        {"Backspace still erases",
         "ab\b\x7f\x13"
         "c\r",
         "c"},
    };
    for (const auto &c : cases) {
        auto &line = static_cast<PairLine &>(*kit.remote);
        line.sent.clear();
        caller_types(c.typed);
        char got[42];
        od_input_str(got, 41, 1, 127);
        kit_flush();
        EXPECT_EQ(std::string(got), c.line) << c.what;
        EXPECT_TRUE(only_line_codes(line.sent)) << c.what;
        EXPECT_FALSE(kit.screens.take_bell()) << c.what;
    }
}

} // namespace
