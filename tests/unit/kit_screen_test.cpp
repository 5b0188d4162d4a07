// The door's screen model as the screen writer draws on it, and what the
// local console sends to the sysop's terminal.
#include "kit/base/cp437.h"
#include "kit/keys/console_keys.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_writer.h"
#include "kit/session/timekeeper.h"

#include <gtest/gtest.h>

namespace {

TEST(TextScreen, WrapsLikeAnAnsiTerminal) {
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.text(std::string(80, 'x'));
    EXPECT_EQ(s.cursor_row(), 1); // waits in column 80 for the next character
    EXPECT_EQ(s.cursor_column(), 80);
    w.text("\n\r");
    EXPECT_EQ(s.cursor_row(), 2);
    w.text(std::string(81, 'y'));
    EXPECT_EQ(s.at(3, 1).ch, 'y');
    EXPECT_EQ(s.cursor_row(), 3);
}

TEST(TextScreen, ScrollsInsideTheCallersWindowOnly) {
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.status_row(24, "status", 0x70);
    for (int i = 0; i < 23; ++i)
        w.text(std::string(1, static_cast<char>('A' + i)) + "\n\r");
    EXPECT_EQ(s.at(1, 1).ch, 'B');
    EXPECT_EQ(s.at(22, 1).ch, 'W');
    EXPECT_EQ(s.at(23, 1).ch, ' ');
    EXPECT_EQ(s.at(24, 1).ch, 's');
    EXPECT_EQ(s.cursor_row(), 23);
}

TEST(TextScreen, BackspaceTabAndBell) {
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.text("ab\b\tc\a");
    EXPECT_EQ(s.at(1, 9).ch, 'c');
    EXPECT_TRUE(w.take_bell());
    EXPECT_FALSE(w.take_bell());
}

// One write reaches both screens, each the way it shows it: where they part
// (a tab, a byte with no glyph on the caller's terminal, the status rows,
// plain text) the console's cells and the caller's bytes say so.
TEST(ScreenWriter, OneWriteReachesBothScreensEachItsWay) {
    struct {
        const char *name;
        ODDisplay display;
        ODCharset charset;
        void (*write)(ScreenWriter &);
        int row;           // a console row to read
        const char *cells; // its first cells
        int cursor_column; // the console's cursor on row 1 or `row`
        const char *sent;  // what the caller is sent
    } cases[] = {
        {"a tab: the console's next stop, the caller's own", ODDisplay::ansi,
         ODCharset::cp437, [](ScreenWriter &w) { w.text("ab\tc"); }, 1,
         "ab      c", 10, "ab\tc"},
        {"an escape to a CP437 terminal goes whole, the console shows it",
         ODDisplay::ansi, ODCharset::cp437,
         [](ScreenWriter &w) {
             w.colour(0x0C);
             w.text("x\x1b[1my\r\nz");
         },
         1, "x\x1b[1my", 2, "\x1b[0;1;31;40mx\x1b[1my\r\nz"},
        {"a control byte to a UTF-8 terminal is its glyph, as on the console",
         ODDisplay::ansi, ODCharset::utf8,
         [](ScreenWriter &w) { w.text("\x01\tz"); }, 1, "\x01       z", 10,
         "\u263a\tz"},
        {"the status rows are the console's alone", ODDisplay::ansi,
         ODCharset::cp437,
         [](ScreenWriter &w) { w.status_row(24, "sysop", 0x70); }, 24, "sysop",
         1, ""},
        {"plain text: the text alone", ODDisplay::plain, ODCharset::cp437,
         [](ScreenWriter &w) {
             w.colour(0x0C);
             w.cursor(3, 3);
             w.text("hi");
         },
         3, "  hi", 5, "hi"},
    };
    for (const auto &c : cases) {
        ScreenWriter w;
        w.start(c.display, 24);
        w.set_charset(c.charset);
        c.write(w);
        std::string cells;
        for (std::size_t k = 1; k <= std::string_view(c.cells).size(); ++k)
            cells +=
                static_cast<char>(w.screen().at(c.row, static_cast<int>(k)).ch);
        EXPECT_EQ(cells, c.cells) << c.name;
        EXPECT_EQ(w.screen().cursor_column(), c.cursor_column) << c.name;
        EXPECT_EQ(w.drain_caller(), c.sent) << c.name;
    }
    // Plain text keeps the door's colour on the console.
    ScreenWriter w;
    w.start(ODDisplay::plain, 24);
    w.colour(0x0C);
    w.text("x");
    EXPECT_EQ(w.screen().at(1, 1).attr, 0x0C);
}

TEST(LocalConsole, SendsOnlyCellsThatChanged) {
    LocalConsole console;
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.text("Hello");
    std::string first = console.frame(s, false);
    EXPECT_NE(first.find("Hello"), std::string::npos);
    EXPECT_EQ(console.frame(s, false), "");
    // A screen cleared and drawn again the same sends nothing, even when the
    // blanks got another foreground colour.
    w.colour(0x0C);
    w.clear();
    w.colour(0x07);
    w.text("Hello");
    EXPECT_EQ(console.frame(s, false), "");
    w.cursor(1, 2);
    w.text("a");
    EXPECT_EQ(console.frame(s, false), "\x1b[1;2Ha");
}

TEST(LocalConsole, ShortGapsAreResentRatherThanJumped) {
    LocalConsole console;
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.text("In A Door");
    EXPECT_NE(console.frame(s, false).find("In A Door"), std::string::npos);
    // A long gap is jumped with a cursor move.
    w.cursor(2, 1);
    w.text("x");
    w.cursor(2, 40);
    w.text("y");
    std::string f = console.frame(s, false);
    EXPECT_NE(f.find("x\x1b[2;40Hy"), std::string::npos);
}

TEST(LocalConsole, SmallerTerminalGetsTheTopLeftPart) {
    LocalConsole console;
    console.set_size(24, 60);
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.status_row(24, "caller line", 0x70);
    w.status_row(25, "keys line", 0x70);
    w.cursor(3, 70);
    w.text("far right");
    std::string f = console.frame(s, false);
    EXPECT_NE(f.find("caller line"), std::string::npos);
    EXPECT_EQ(f.find("keys line"), std::string::npos);
    EXPECT_EQ(f.find("far"), std::string::npos);
    EXPECT_EQ(f.find("\x1b[25;"), std::string::npos);
    EXPECT_NE(f.find("\x1b[3;60H"), std::string::npos); // cursor kept inside
}

TEST(LocalConsole, ShowsCp437AsUnicode) {
    LocalConsole console;
    ScreenWriter w;
    const TextScreen &s = w.screen();
    w.text("\xc9\xcd\x82");
    std::string f = console.frame(s, false);
    EXPECT_NE(f.find("╔═é"), std::string::npos);
    EXPECT_EQ(unicode_to_cp437(U'é'), 0x82);
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
}

TEST(KeyDecoder, SequencesBecomeKeysOrHotKeysNeverStrayLetters) {
    struct {
        const char *bytes;
        std::string keys; // the door's keys; '#' stands for a hot key
    } cases[] = {
        {"q", "q"},           {"\x1b[A", "#"}, // Up: more time
        {"\x1bOB", "#"},                       // Down: less time
        {"\x1bh", "#"},                        // Alt+H
        {"\x1b[1;5C", ""},                     // Ctrl+Right means nothing
        {"\x1b[15~x", "x"},                    // F5, then x
        {"\x1bz", ""},                         // Alt+z is no hot key
        {"\xc3\xa9", "\x82"},                  // é in UTF-8 is CP437 0x82
        {"\xe2\x82\xac", ""},                  // € has no CP437 code
    };
    for (const auto &c : cases) {
        KeyDecoder d;
        std::vector<KeyEvent> ev;
        d.feed(c.bytes, ev);
        std::string got;
        for (const KeyEvent &e : ev)
            got += e.hot == HotKey::none ? e.key : '#';
        EXPECT_EQ(got, c.keys) << c.bytes + 1;
        EXPECT_FALSE(d.waiting());
    }
}

TEST(KeyDecoder, LoneEscapeArrivesAfterTheTimeout) {
    KeyDecoder d;
    std::vector<KeyEvent> ev;
    d.feed("\x1b", ev);
    EXPECT_TRUE(ev.empty());
    EXPECT_TRUE(d.waiting());
    d.timeout(ev);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, '\x1b');
}

TEST(Timekeeper, WarnsAsTimeNearsThenEnds) {
    Timekeeper t;
    t.start(0, 5, 10000);
    EXPECT_EQ(t.minutes_left(0), 5);
    EXPECT_EQ(t.minutes_left(1), 5); // a started minute counts whole
    EXPECT_EQ(t.check(100), TimeEvent::none);
    EXPECT_EQ(t.check(121), TimeEvent::time_warning); // 3 left
    EXPECT_EQ(t.check(122), TimeEvent::none);
    EXPECT_EQ(t.check(181), TimeEvent::time_warning); // 2 left
    EXPECT_EQ(t.check(241), TimeEvent::time_warning); // 1 left
    EXPECT_EQ(t.check(299), TimeEvent::none);
    EXPECT_EQ(t.check(300), TimeEvent::time_up);
    EXPECT_LE(t.seconds_to_next_check(250), 50.0);
}

TEST(Timekeeper, InactivityWarnsThenEndsAndKeysReset) {
    Timekeeper t;
    t.start(0, 60, 0); // 0: the default of 200 seconds
    EXPECT_EQ(t.check(179), TimeEvent::none);
    EXPECT_EQ(t.check(180), TimeEvent::idle_warning);
    EXPECT_EQ(t.idle_seconds_left(180), 20);
    EXPECT_EQ(t.check(181), TimeEvent::none);
    t.key_pressed(190);
    EXPECT_EQ(t.check(369), TimeEvent::none);
    EXPECT_EQ(t.check(370), TimeEvent::idle_warning);
    EXPECT_EQ(t.check(390), TimeEvent::idle_out);
    // Next wake-up: the status line's minute boundary (40 s away) comes
    // before the idle warning (170 s away).
    EXPECT_NEAR(t.seconds_to_next_check(200), 40.0, 0.01);
}

} // namespace
