// The kit's output calls on its screen model and its caller byte stream,
// with the kit marked as started so no terminal or drop file is needed.
#include "fakes/kit_fixture.h"
#include "kit/base/colour_words.h"
#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the od_ calls against the kit's global state and checks what they leave behind: cells,
// colours and cursor in the screen model, and bytes pending for the caller. Each fixture test
// begins on a fresh ANSI kit, and one that needs another display calls start again before it
// writes. Input tests queue their keys first, so the call finds them already there. The colour
// word table needs no kit state.
class KitOutput : public KitStateTest {
  protected:
    void SetUp() override { start(ODDisplay::ansi); }
    void start(ODDisplay display) {
        // The reset comes first because it puts the phase back to before start-up and clears
        // od_control, which would undo the lines below.
        kit_reset();
        kit.phase = StartPhase::running;
        kit.screens.set_display(display);
        od_control.user_screen_clearing = true;
    }
    static std::string row_text(int row) {
        std::string s;
        for (int c = 1; c <= TextScreen::columns; ++c)
            s += static_cast<char>(kit.screens.screen().at(row, c).ch);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
        // empty string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

// The first colour is the foreground, the second the background: flashing 0x80, grey background
// 0x70, bright 0x08 and red 0x04 make 0xFC. With no known colour the foreground stays 7, so
// "bright" alone is 0x0F.
TEST(ColourWords, DescriptionsGiveTheirAttributes) {
    struct {
        const char *words;
        int attr;
    } cases[] = {
        {"", 0x07},
        {"gray", 0x07}, // GREY is a colour word, GRAY is not
        {"bright yellow", 0x0E},
        {"BRIGHT MAGENTA", 0x0D},
        {"bright white on blue", 0x1F}, // "on" is skipped
        {"flashing bright red on grey", 0xFC},
        {"yellow brown", 0x66},
        {"black", 0x00},
        {"  red   ", 0x04},
        {"bright", 0x0F},
    };
    for (const auto &c : cases)
        EXPECT_EQ(colour_from_words(c.words), c.attr) << c.words;
}

TEST_F(KitOutput, MenuRowColoursEachColumn) {
    od_printf("           `gray`%d      `bright yellow`%-30s  "
              "`bright magenta`%s\n\r",
              2, "JOHN SMITH", "In A Door");
    EXPECT_EQ(row_text(1),
              "           2      JOHN SMITH                      In A Door");
    EXPECT_EQ(kit.screens.screen().at(1, 12).attr, 0x07);
    EXPECT_EQ(kit.screens.screen().at(1, 19).attr, 0x0E);
    EXPECT_EQ(kit.screens.screen().at(1, 51).ch, 'I');
    EXPECT_EQ(kit.screens.screen().at(1, 51).attr, 0x0D);
    EXPECT_EQ(kit.screens.screen().cursor_row(), 2);
    EXPECT_EQ(kit.screens.screen().cursor_column(), 1);
    // The caller gets each colour once, and never the code's words.
    const std::string &sent = kit.screens.caller_pending();
    EXPECT_EQ(sent.find('`'), std::string::npos);
    EXPECT_NE(sent.find("\x1b[1;33mJOHN SMITH"), std::string::npos);
}

TEST_F(KitOutput, CodesInsideInsertedArgumentsCount) {
    // The code arrives through %s, so colours must be looked for after formatting, not in the
    // format string alone.
    od_printf("%s", "a`bright red`b");
    EXPECT_EQ(row_text(1), "ab");
    EXPECT_EQ(kit.screens.screen().at(1, 2).attr, 0x0C);
}

TEST_F(KitOutput, UnterminatedCodeSwallowsTheRest) {
    od_printf("x`red and more");
    EXPECT_EQ(row_text(1), "x");
    // The unclosed code still takes effect at the end of the text: red sets 0x04.
    EXPECT_EQ(kit.screens.screen().attr(), 0x04);
}

TEST_F(KitOutput, PrintfStopsAt511Characters) {
    std::string long_text(700, 'a');
    od_printf("%s", long_text.c_str());
    EXPECT_EQ(kit.screens.caller_pending(), std::string(511, 'a'));
}

TEST_F(KitOutput, PlainTextDropsColoursAndCursorMoves) {
    start(ODDisplay::plain);
    od_set_color(12, 0);
    od_set_cursor(5, 10);
    od_printf("`bright red`hi");
    EXPECT_EQ(kit.screens.caller_pending(), "hi");
    // The colour is dropped before the screen model too, so the cell keeps the default 0x07.
    EXPECT_EQ(kit.screens.screen().at(1, 1).attr, 0x07);
}

TEST_F(KitOutput, CursorRequestsBelowOneAreRefused) {
    od_set_cursor(3, 5);
    od_set_cursor(23, 0);
    od_set_cursor(0, 4);
    EXPECT_EQ(kit.screens.screen().cursor_row(), 3);
    EXPECT_EQ(kit.screens.screen().cursor_column(), 5);
    // A refused request sends nothing and is not clamped to 1, so just the first move is here.
    EXPECT_EQ(kit.screens.drain_caller(), "\x1b[3;5H");
}

TEST_F(KitOutput, ClearScreenHonoursTheCallersSetting) {
    od_printf("old");
    od_control.user_screen_clearing = false;
    od_clr_scr();
    EXPECT_EQ(row_text(1), "old");
    od_control.user_screen_clearing = true;
    od_clr_scr();
    EXPECT_EQ(row_text(1), "");
    EXPECT_NE(kit.screens.caller_pending().find("\x1b[2J"), std::string::npos);
}

TEST_F(KitOutput, AvatarCodes) {
    start(ODDisplay::avatar);
    od_set_color(15, 1);
    od_set_cursor(2, 54);
    od_printf("x");
    od_clr_scr();
    // The move goes out before the colour, though set after it: 0x36 is column 54, and 0x1f is 15
    // on background 1.
    EXPECT_EQ(kit.screens.drain_caller(),
              std::string("\x16\x08\x02\x36\x16\x01\x1f"
                          "x\x0c"));
}

TEST_F(KitOutput, InputStrKeepsRangeAndLengthAndEchoes) {
    for (char c : std::string("ab\x1b"
                              "c\bdefgh\r"))
        kit_queue_key(c);
    // Five characters and the terminating null fill the array exactly.
    char line[6];
    od_input_str(line, 5, 32, 126);
    EXPECT_STREQ(line, "abdef"); // ESC refused, c erased, g and h too long
    EXPECT_EQ(row_text(1), "abdef");
    EXPECT_EQ(kit.screens.screen().cursor_row(), 2);
}

TEST_F(KitOutput, GetAnswerReturnsTheListedCase) {
    for (char c : std::string("xq"))
        kit_queue_key(c);
    EXPECT_EQ(od_get_answer("12345678VQ"), 'Q');
    // The unlisted x is consumed too, not left for the next read.
    EXPECT_TRUE(kit.keys.empty());
}

} // namespace
