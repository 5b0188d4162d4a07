// The caller's byte stream: exact bytes for one screen in AVATAR and plain
// text, the shortest colour changes, and blank runs that a cursor move
// replaces. Beside that, the stream is played into small reference
// terminals (an ANSI.SYS-like one that wraps at once, a VT-like one that
// waits in column 80, and an AVATAR one) and must leave the same screen as
// the same calls sent in full, code for code and blank for blank.
#include "fakes/reference_terminal.h"
#include "kit/doorkit.h"
#include "kit/screen/ansi_codes.h"
#include "kit/screen/caller_encoder.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace refterm;

// The door writes a line feed of its own without a carriage return after
// it: what that shows behind a relay that adds CR is the door's choice.
bool bare_line_feed(const std::vector<Op> &ops) {
    for (const Op &op : ops)
        for (std::size_t i = 0; op.kind == Op::text && i < op.bytes.size(); ++i)
            if (op.bytes[i] == '\n' &&
                (i + 1 == op.bytes.size() || op.bytes[i + 1] != '\r'))
                return true;
    return false;
}

// Plays both streams into each kind of terminal and compares the screens;
// where the door writes no bare line feed, the encoder's stream also
// through a relay that sends each LF as CR LF, against the full stream
// sent as it is.
void expect_same_screen(const std::vector<Op> &ops, int rows,
                        const std::string &label) {
    struct Kind {
        ODDisplay display;
        Wrap wrap;
        const char *name;
    } kinds[] = {
        {ODDisplay::ansi, Wrap::at_once, "ANSI.SYS"},
        {ODDisplay::ansi, Wrap::deferred, "VT"},
        {ODDisplay::avatar, Wrap::deferred, "AVATAR"},
        {ODDisplay::avatar, Wrap::at_once, "AVATAR at once"},
    };
    for (const Kind &k : kinds) {
        bool avatar = k.display == ODDisplay::avatar;
        std::string mine = encoded(ops, k.display, rows);
        std::string full = full_stream(ops, avatar);
        RefTerm a(rows, k.wrap, avatar), b(rows, k.wrap, avatar);
        a.feed(mine);
        b.feed(full);
        std::string where;
        EXPECT_TRUE(a.same_look(b, &where))
            << label << " on " << k.name << " (" << rows << " rows): " << where
            << "\n sent: " << visible(mine) << "\n full: " << visible(full);
        if (bare_line_feed(ops)) continue;
        RefTerm relayed(rows, k.wrap, avatar);
        relayed.lf_as_crlf = true;
        relayed.feed(mine);
        EXPECT_TRUE(relayed.same_look(b, &where))
            << label << " on " << k.name << " behind a relay adding CR ("
            << rows << " rows): " << where << "\n sent: " << visible(mine)
            << "\n full: " << visible(full);
    }
}

// ---------------------------------------------------------------------

TEST(CallerStream, ShortestColourChangeFromTheLastAttribute) {
    struct {
        int from, to;
        const char *sgr;
    } cases[] = {
        {0x07, 0x07, ""},
        // A reset names both colours: a terminal's own may be black on
        // white.
        {-1, 0x07, "\x1b[0;37;40m"},
        {-1, 0x1f, "\x1b[0;1;37;44m"},
        {0x07, 0x02, "\x1b[32m"},        // foreground only
        {0x0e, 0x0d, "\x1b[35m"},        // bright stays on
        {0x07, 0x0c, "\x1b[1;31m"},      // bright turns on
        {0x0c, 0x04, "\x1b[0;31;40m"},   // bright off needs a reset
        {0x8c, 0x0c, "\x1b[0;1;31;40m"}, // so does blink off
        {0x07, 0x87, "\x1b[5m"},         // blink on
        {0x07, 0x17, "\x1b[44m"},        // background only
        {0x1f, 0x0f, "\x1b[40m"},        // background back to black
        {0x02, 0x07, "\x1b[37m"},        // the step is shorter
        {0x1e, 0x07, "\x1b[0;37;40m"},   // bright off needs a reset
        {0x7e, 0x9c, "\x1b[5;31;44m"},   // bright kept, blink on
        {0x0f, 0x09, "\x1b[34m"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(visible(sgr_change(c.from, static_cast<std::uint8_t>(c.to))),
                  visible(c.sgr))
            << c.from << " -> " << c.to;
}

// The door's last bytes put the caller's terminal back in its own colours,
// and only when the door left it in another.
TEST(CallerStream, LeavingGivesTheTerminalItsDefaultColour) {
    struct {
        const char *name;
        ODDisplay display;
        std::vector<Op> ops;
        const char *tail; // what default_colour adds at the end
    } cases[] = {
        {"ansi, bright blue", ODDisplay::ansi, {C(9), T("x")}, "\x1b[0m"},
        {"ansi, grey on blue", ODDisplay::ansi, {C(0x17), T("x")}, "\x1b[0m"},
        {"ansi, already grey",
         ODDisplay::ansi,
         {C(9), T("x"), C(7), T("y")},
         ""},
        // Nothing sent has set the terminal's colour: it is not known.
        {"ansi, colour set, not sent",
         ODDisplay::ansi,
         {T("x"), C(9)},
         "\x1b[0m"},
        {"ansi, no colour ever", ODDisplay::ansi, {T("x")}, ""},
        {"avatar, bright red",
         ODDisplay::avatar,
         {C(12), T("x")},
         "\x16\x01\x07"},
        {"avatar after a clear (cyan)",
         ODDisplay::avatar,
         {C(3), X(), T("x")},
         "\x16\x01\x07"},
        {"plain", ODDisplay::plain, {C(9), T("x")}, ""},
    };
    for (const auto &c : cases) {
        ScreenWriter w;
        w.start(c.display, 24);
        for (const Op &op : c.ops)
            apply(w, op);
        w.drain_caller();
        w.default_colour();
        EXPECT_EQ(visible(w.drain_caller()), visible(c.tail)) << c.name;
        // Once there, it stays: a second call sends nothing.
        w.default_colour();
        EXPECT_EQ(visible(w.drain_caller()), "") << c.name;
    }
}

// A screen like the who's-on list: a centred title, a header, a rule,
// padded rows in colour, a prompt. Drawn since a clear, it is painted a
// colour at a time, in the order the colours came.
std::vector<Op> small_screen() {
    return {X(),      C(9),
            P(2, 35), T("Quorvale's\n\r\n\r"),
            C(15),    T("   Node  Name\n\r"),
            C(4),     T("   ----------\n\r"),
            C(7),     T("    1    "),
            C(14),    T("ANN       \n\r"),
            C(7),     T("    2    "),
            C(14),    T("          \n\r"),
            C(12),    T("Q)uit")};
}

TEST(CallerStream, AvatarScreenByteForByte) {
    std::string expected =
        "\x0c"                   // clear: home, cyan on black
        "\x16\x08\x02\x23"       // row 2 column 35
        "\x16\x01\x09Quorvale's" // bright blue
        "\x16\x08\x04\x04"       // leading blanks skipped: row 4 column 4
        "\x16\x01\x0fNode  Name" // a gap of two: blanks are shortest
        "\x16\x08\x05\x04"
        "\x16\x01\x04\x19-\x0a" // the rule as one run
        "\x16\x08\x06\x05\x16\x01\x07"
        "1"
        "\x16\x04\x08" // grey once: node 2 below, down and back
        "2"
        "\x16\x08\x06\x0a\x16\x01\x0e"
        "ANN" // then yellow; its padding left out, an empty name costs nothing
        "\n\n\r\x16\x01\x0cQ)uit";
    std::string sent = encoded(small_screen(), ODDisplay::avatar, 24);
    EXPECT_EQ(visible(sent), visible(expected));
    expect_same_screen(small_screen(), 24, "the small screen");
}

TEST(CallerStream, PlainScreenByteForByte) {
    std::string expected = "\x0c"
                           "Quorvale's\n\r\n\r"
                           "   Node  Name\n\r"
                           "   ----------\n\r"
                           "    1    ANN       \n\r"
                           "    2              \n\r"
                           "Q)uit";
    EXPECT_EQ(visible(encoded(small_screen(), ODDisplay::plain, 24)),
              visible(expected));
}

TEST(CallerStream, BlankRunsAndTheModelsLimits) {
    struct {
        const char *name;
        int rows;
        std::vector<Op> ops;
        const char *ansi;
    } cases[] = {
        {"a gap after a clear is a cursor move",
         24,
         {X(), T("a      b")},
         "\x1b[0;37;40m\x1b[2J\x1b[Ha\x1b[6Cb"},
        {"trailing blanks and line ends cost only the next move",
         24,
         {X(), T("ab     \n\r\n\r   \n\rc")},
         "\x1b[0;37;40m\x1b[2J\x1b[Hab\x1b[4Hc"},
        {"blanks in another background are sent",
         24,
         {X(), C(0x17), T("a   b")},
         "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[44ma   b"},
        // Drawn over once sent (a row the door draws again later): the
        // model knows what the terminal shows.
        {"blanks over text are sent",
         24,
         {X(), T("abcdefgh\r"), F(), T("      x")},
         "\x1b[0;37;40m\x1b[2J\x1b[Habcdefgh\r      x"},
        {"before any clear blanks are sent as printed",
         24,
         {T("a      b")},
         "a      b"},
        {"after a scroll blanks are sent as printed",
         3,
         {X(), P(3, 1), T("x\n\r\n\ry      z")},
         "\x1b[0;37;40m\x1b[2J\x1b[3Hx\n\r\n\ry      z"},
        {"a blank in column 80 then a character on the next row",
         24,
         {X(), P(1, 79), T("a b")},
         "\x1b[0;37;40m\x1b[2J\x1b[1;79Ha\n\rb"},
        {"a clear with the cursor home leaves it known",
         24,
         {X(), T("a"), P(1, 1), F(), X(), T("b")},
         "\x1b[0;37;40m\x1b[2J\x1b[Ha\b\x1b[2Jb"},
        {"the cursor goes where the door left it when the kit waits",
         24,
         {X(), T("a"), P(2, 10), F(), T("     ")},
         "\x1b[0;37;40m\x1b[2J\x1b[Ha\n\r\x1b[9C\x1b[5C"},
        {"a row drawn again sends only the characters that changed",
         24,
         {X(), P(3, 1), T("  3  Ann Archer  Looking"), F(), P(3, 1),
          T("  3  Ann Arches  Looking")},
         "\x1b[0;37;40m\x1b[2J\x1b[3;3H3  Ann Archer  Looking\x1b[10Ds\x1b[9C"},
        {"the same character in another colour is sent",
         24,
         {X(), T("ab"), F(), P(1, 1), C(0x0e), T("ab")},
         "\x1b[0;37;40m\x1b[2J\x1b[Hab\r\x1b[1;33mab"},
        {"column 80 is written again: the wrap it leaves differs",
         24,
         {X(), P(1, 79), T("xy"), F(), P(1, 79), T("xy"), T("z")},
         "\x1b[0;37;40m\x1b[2J\x1b[1;79Hxy\x1b[1;80Hyz"},
        // Drawn over before the bytes are taken: only the last drawing is
        // sent.
        {"drawn over since the clear: the last drawing alone",
         24,
         {X(), T("abcdefgh\r"), T("      x")},
         "\x1b[0;37;40m\x1b[2J\x1b[1;7Hxh\b"},
        {"column 80 drawn over since the clear",
         24,
         {X(), P(1, 79), T("xy"), P(1, 79), T("xy"), T("z")},
         "\x1b[0;37;40m\x1b[2J\x1b[1;79Hxyz"},
        // A screen the next clear ends before the bytes are taken is sent
        // all the same: a caller reading slowly sees every screen.
        {"a screen cleared before the bytes are taken",
         24,
         {X(), T("a"), X(), T("b")},
         "\x1b[0;37;40m\x1b[2J\x1b[Ha\x1b[2J\x1b[Hb"},
        // Since a clear each colour is painted once, in the order the
        // colours came, top to bottom: the labels, then the values.
        {"labels, then values",
         24,
         {X(), C(7), T("Name: "), C(15), T("Ann\n\r"), C(7), T("City: "), C(15),
          T("Oslo")},
         "\x1b[0;37;40m\x1b[2J\x1b[HName:\n\rCity:\x1b[A \x1b[1mAnn"
         "\x1b[2;7HOslo"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(visible(encoded(c.ops, ODDisplay::ansi, c.rows)),
                  visible(c.ansi))
            << c.name;
        expect_same_screen(c.ops, c.rows, c.name);
    }
}

TEST(CallerStream, RandomDoorCallsLeaveTheScreenTheyAskFor) {
    const std::vector<std::string> words = {" ",
                                            "   ",
                                            "          ",
                                            "ab",
                                            "Hello there",
                                            "\n\r",
                                            "\r",
                                            "\n",
                                            "\b",
                                            "\b \b",
                                            "\t",
                                            "-----",
                                            "xxxx",
                                            std::string(80, ' '),
                                            std::string(85, 'w'),
                                            std::string(79, ' ') + "zz",
                                            "\a"};
    RandomOps calls(
        7, {words,
            {0x07, 0x0f, 0x0c, 0x04, 0x17, 0x1f, 0x8e, 0x0e, 0x70, 0x03},
            {Op::clear, Op::colour, Op::colour, Op::cursor, Op::flush, Op::text,
             Op::text, Op::text, Op::text, Op::text},
            true});
    for (int rows : {24, 5, 2}) {
        for (int round = 0; round < 300; ++round) {
            std::vector<Op> ops = calls.round(rows);
            expect_same_screen(ops, rows, "round " + std::to_string(round));
            if (HasFailure()) return;
        }
    }
}

} // namespace

// Each mode's codes, played into a reference terminal of that mode, put the
// cursor where they say: the encoder trusts its table for every move.
TEST(CallerStream, EachModesCodesMoveTheCursorAsTheySay) {
    for (ODDisplay display : {ODDisplay::ansi, ODDisplay::avatar}) {
        const DisplayCodes &codes = display_codes(display);
        bool avatar = display == ODDisplay::avatar;
        const char *mode = avatar ? "AVATAR" : "ANSI";
        ASSERT_TRUE(codes.has_codes) << mode;
        RefTerm term(24, Wrap::deferred, avatar);
        std::string s(codes.clear);
        s += codes.position(5, 10) + "A"; // 5,10; the cursor on to 5,11
        s += codes.left(3) + "B";         // 5,8
        s += codes.up(2) + "C";           // 3,9
        s += codes.down(4) + "D";         // 7,10
        s += codes.right(5) + "E";        // 7,16
        s += codes.position(1, 1) + "F";  // the home, in its short form
        s += codes.position(9, 1) + "G";
        s += codes.up(1) + codes.left(1) + "H"; // counts of one: 8,1
        if (codes.repeat) {
            ASSERT_GE(codes.max_repeat, 80) << mode;
            s += codes.position(2, 3) + codes.repeat('-', 4) + "I";
        }
        term.feed(s);
        EXPECT_EQ(term.row_text(1), "F") << mode;
        EXPECT_EQ(term.row_text(3), "        C") << mode;
        EXPECT_EQ(term.row_text(5), "       B A") << mode;
        EXPECT_EQ(term.row_text(7), "         D     E") << mode;
        EXPECT_EQ(term.row_text(8), "H") << mode;
        EXPECT_EQ(term.row_text(9), "G") << mode;
        if (codes.repeat) {
            EXPECT_EQ(term.row_text(2), "  ----I") << mode;
        }
    }
    // Who takes what.
    struct {
        ODDisplay display;
        bool has_codes, takes_utf8, repeats;
        const char *clear, *default_colour;
    } flags[] = {
        {ODDisplay::plain, false, true, false, "\x0c", ""},
        {ODDisplay::ansi, true, true, false, "\x1b[2J", "\x1b[0m"},
        {ODDisplay::avatar, true, false, true, "\x0c", "\x16\x01\x07"},
    };
    for (const auto &f : flags) {
        const DisplayCodes &codes = display_codes(f.display);
        int n = static_cast<int>(f.display);
        EXPECT_EQ(codes.has_codes, f.has_codes) << n;
        EXPECT_EQ(codes.takes_utf8, f.takes_utf8) << n;
        EXPECT_EQ(codes.repeat != nullptr, f.repeats) << n;
        EXPECT_EQ(visible(std::string(codes.clear)), visible(f.clear)) << n;
        EXPECT_EQ(visible(std::string(codes.default_colour)),
                  visible(f.default_colour))
            << n;
    }
    // Places off the modelled screen go out as asked; AVATAR's position
    // bytes stop at 255.
    EXPECT_EQ(visible(display_codes(ODDisplay::ansi).far_position(300, 1)),
              "\\e[300;1H");
    EXPECT_EQ(visible(display_codes(ODDisplay::avatar).far_position(300, 81)),
              "\\x16\\x08\\xffQ"); // column 81
}

// The mode's codes follow the display as it is set, mid-session too; an
// encoder never told speaks ANSI, as display() says.
TEST(CallerStream, CodesFollowTheDisplayAsItIsSet) {
    ScreenWriter w;
    EXPECT_EQ(w.display(), ODDisplay::ansi);
    w.start(w.display(), 24);
    w.colour(0x0c);
    w.text("a");
    EXPECT_EQ(visible(w.drain_caller()), "\\e[0;1;31;40ma");

    w.set_display(ODDisplay::avatar);
    w.set_charset(ODCharset::utf8); // an AVATAR terminal takes CP437
    w.colour(0x0e);
    w.text("\xdb");
    EXPECT_EQ(visible(w.drain_caller()), "\\x16\\x01\\x0e\\xdb");
    EXPECT_FALSE(w.caller().utf8());

    w.set_display(ODDisplay::plain);
    EXPECT_TRUE(w.caller().utf8());
    w.colour(0x0a);
    w.cursor(3, 3);
    w.text("\xdb");
    EXPECT_EQ(visible(w.drain_caller()),
              "\\xe2\\x96\\x88"); // the block in UTF-8

    w.set_display(ODDisplay::ansi);
    w.set_charset(ODCharset::cp437);
    w.clear();
    w.cursor(2, 5);
    w.text("x");
    // The terminal is still in the door's yellow, sent in AVATAR: the clear
    // needs no colour first, and leaves the cursor where ANSI.SYS and VT
    // terminals part, so the move to 2,5 goes in full.
    EXPECT_EQ(visible(w.drain_caller()), "\\e[2J\\e[2;5Hx");
}
