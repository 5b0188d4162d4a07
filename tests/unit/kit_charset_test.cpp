// The caller's character set: what a UTF-8 terminal is sent (exact bytes,
// and random door calls played into a Unicode terminal against the PC's own
// screen), the keys it sends read back into CP437, the CallerCharset
// keyword and the reading of the terminal's answer to the start-up probe
// (the status line's naming of the set is with the status line's tests).
#include "fakes/reference_terminal.h"
#include "kit/base/cp437.h"
#include "kit/config/config_file.h"
#include "kit/keys/caller_keys.h"
#include "kit/screen/ansi_codes.h"
#include "kit/screen/caller_encoder.h"
#include "kit/session/charset_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace refterm;

// ---------------------------------------------------------------------

TEST(CallerCharset, Utf8TerminalIsSentEachCharacterInItsUnicodeForm) {
    struct {
        const char *name;
        ODDisplay display;
        // What the caller is set to, which the display can overrule: the AVATAR row asks for UTF-8
        // and still gets CP437 bytes.
        ODCharset charset;
        // Three characters take six bytes in UTF-8 but leave the cursor in column 4, so reaching
        // column 10 is a move of 6. In the control code row the seven characters fill columns 1 to
        // 7; the cursor is then already in column 8 and no move is sent.
        std::vector<Op> ops;
        // Exact bytes, so the choice of the shortest form is tested too. To step right over a
        // cell, writing its two-byte character again beats the three bytes of a cursor move; a
        // block takes three bytes itself, and there the move is sent.
        std::string sent;
    } cases[] = {
        {"a who's-on name with letters and blocks",
         ODDisplay::ansi,
         ODCharset::utf8,
         {X(), T("J\x9aRGEN \xb0\xb1\xb2\xdb\xc9\xcd\xbb")},
         "\x1b[0;37;40m\x1b[2J\x1b[HJ\xc3\x9cRGEN "
         "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88"
         "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},
        {"the same in CP437, byte for byte",
         ODDisplay::ansi,
         ODCharset::cp437,
         {X(), T("J\x9aRGEN \xb0\xb1\xb2\xdb\xc9\xcd\xbb")},
         "\x1b[0;37;40m\x1b[2J\x1b[HJ\x9aRGEN \xb0\xb1\xb2\xdb\xc9\xcd\xbb"},
        {"one cell per character: the next move counts cells, not bytes",
         ODDisplay::ansi,
         ODCharset::utf8,
         {X(), T("\x81\x81\x81"), P(1, 10), T("x")},
         "\x1b[0;37;40m\x1b[2J\x1b[H\xc3\xbc\xc3\xbc\xc3\xbc\x1b[6Cx"},
        {"a cell written again to move right, where its UTF-8 is shorter",
         ODDisplay::ansi,
         ODCharset::utf8,
         {X(), T("\x8e"), P(1, 1), F(), P(1, 2), T("!")},
         "\x1b[0;37;40m\x1b[2J\x1b[H\xc3\x84\b\xc3\x84!"},
        {"and a cursor move where its UTF-8 is longer",
         ODDisplay::ansi,
         ODCharset::utf8,
         {X(), T("\xb0"), P(1, 1), F(), P(1, 2), T("!")},
         "\x1b[0;37;40m\x1b[2J\x1b[H\xe2\x96\x91\b\x1b[C!"},
        {"control codes the console shows as glyphs: one cell each",
         ODDisplay::ansi,
         ODCharset::utf8,
         {X(), T("\x01\x03\x7f\x1b[2J"), P(1, 8), T("x")},
         "\x1b[0;37;40m\x1b[2J\x1b[H\xe2\x98\xba\xe2\x99\xa5\xe2\x8c\x82"
         "\xe2\x86\x90[2Jx"},
        {"a tab goes as written and the text after it is translated",
         ODDisplay::ansi,
         ODCharset::utf8,
         {X(), T("a\t\x84")},
         "\x1b[0;37;40m\x1b[2J\x1b[Ha\t\xc3\xa4"},
        {"plain text: the characters translated, line ends kept",
         ODDisplay::plain,
         ODCharset::utf8,
         {X(), T("\x94l\n\r\x02\a\b")},
         "\x0c\xc3\xb6l\n\r\xe2\x98\xbb\a\b"},
        {"AVATAR stays CP437",
         ODDisplay::avatar,
         ODCharset::utf8,
         {X(), T("\x9a\x01")},
         "\x0c\x9a\x01"},
    };
    // Both sides go through visible so that a mismatch prints control bytes in readable form.
    for (const auto &c : cases)
        EXPECT_EQ(visible(encoded(c.ops, c.display, c.charset)),
                  visible(c.sent))
            << c.name;
}

// Plays the encoder's UTF-8 into a Unicode terminal and the same calls, sent in full, into a CP437
// one. The two must look alike, whatever shortcuts the encoder took.
TEST(CallerCharset, RandomDoorCallsShowTheConsolesCharactersOnAUtf8Terminal) {
    // The long words aim at the right margin: 80 characters fill a row, 85 run past it, and 79
    // blanks put the next two characters on either side of the wrap. The word with \xff gives the
    // search for that byte something to catch, since UTF-8 does not use it.
    const std::vector<std::string> words = {" ",
                                            "   ",
                                            "ab",
                                            "J\x9aRGEN M\x9aLLER",
                                            "\xb0\xb1\xb2\xdb",
                                            "\xc9\xcd\xcd\xbb",
                                            "\x01\x02\x03",
                                            "\x7f",
                                            "\x0e\x0f\x10\x1f",
                                            "\x00",
                                            "\n\r",
                                            "\r",
                                            "\n",
                                            "\b \b",
                                            "\t",
                                            std::string(80, '\xc4'),
                                            std::string(79, ' ') + "\x81\x82",
                                            std::string(85, '\xdb'),
                                            "\a",
                                            "\xff\xfe"};
    RandomOps calls(11,
                    {words,
                     {0x07, 0x0f, 0x0c, 0x17, 0x1f, 0x8e, 0x70},
                     {Op::clear, Op::colour, Op::cursor, Op::cursor, Op::flush,
                      Op::text, Op::text, Op::text, Op::text, Op::text}});
    // Four rows make the same kinds of calls reach the bottom and scroll much sooner than 24 do.
    for (int rows : {24, 4}) {
        for (int round = 0; round < 300; ++round) {
            std::vector<Op> ops = calls.round(rows);
            std::string sent =
                encoded(ops, ODDisplay::ansi, ODCharset::utf8, rows);
            // Both terminals have the same size and wrap rule and differ only in how they read
            // characters, so a difference in look comes from the bytes sent.
            RefTerm mine(rows, Wrap::deferred, false, Glyphs::utf8),
                pc(rows, Wrap::deferred, false, Glyphs::cp437);
            mine.feed(sent);
            pc.feed(full_stream(ops));
            std::string where;
            EXPECT_TRUE(mine.same_look(pc, &where))
                << "round " << round << " (" << rows << " rows): " << where
                << "\n sent: " << visible(sent);
            // Equal screens are not enough: the round also fails if the terminal that took the
            // encoder's bytes has set either of these flags.
            EXPECT_FALSE(mine.broken) << visible(sent);
            EXPECT_FALSE(mine.seen_other_control) << visible(sent);
            // Nothing for telnet to double.
            EXPECT_EQ(sent.find('\xff'), std::string::npos);
            // Stops at the first bad round, as the checks above do not end the test themselves and
            // up to 600 rounds could each print a long stream.
            if (HasFailure()) return;
        }
    }
}

// Feeds all reads to one decoder, so a character cut between two reads can be joined: "\xc3" and
// then "\xbc" give the single key \x81.
std::string keys_of(const std::vector<std::string> &reads, bool utf8) {
    CallerKeys k;
    k.set_utf8(utf8);
    std::string keys;
    for (const std::string &r : reads)
        k.feed(r, keys);
    // Ends the input, so that bytes the decoder may still hold back in case more follow are
    // settled before the result is compared.
    k.timeout(keys);
    return keys;
}

TEST(CallerCharset, Utf8KeysBecomeCp437OrAreDroppedWhole) {
    struct {
        const char *name;
        // Some literals are split after a hex escape because a following b, c or A would be read
        // as one more hex digit.
        std::vector<std::string> reads;
        // After \xc3 a continuation byte must come; q is none, so \xc3 is dropped and q kept. In
        // the C1 row, U+009B is the single-character form of Escape and [, so passing it on before
        // the A could look like a cursor key; only the A may arrive.
        std::string keys;
    } cases[] = {
        {"letters CP437 has",
         {"M\xc3\xbcller \xc3\x9c\xc3\xa9"},
         "M\x81ller \x9a\x82"},
        {"box drawing and blocks", {"\xe2\x95\x94\xe2\x96\x88"}, "\xc9\xdb"},
        {"no-break space is 255", {"\xc2\xa0"}, "\xff"},
        {"a sequence split across reads",
         {"\xc3", "\xbc", "\xe2\x96", "\x91"},
         "\x81\xb0"},
        {"characters CP437 lacks vanish whole",
         {"a\xe2\x82\xac"
          "b\xf0\x9f\x98\x80"
          "c\xc5\x93"},
         "abc"},
        {"glyphs of control codes are no keys: not Ctrl-A, not Backspace",
         {"x\xe2\x98\xba\xe2\x8c\x82y"},
         "xy"},
        {"a cut sequence is dropped and the next byte counts",
         {"\xc3q\xe2\x96z"},
         "qz"},
        {"stray continuation and invalid lead bytes",
         {"\x81\xbf\xc0\xaf\xff!"},
         "!"},
        {"overlong forms and surrogates",
         {"\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80ok"},
         "ok"},
        {"C1 controls are dropped",
         {"\xc2\x85\xc2\x9b"
          "A"},
         "A"},
        {"cursor keys still arrive",
         {"\x1b[A\xc3\xa4\x1b[D"},
         std::string{CallerKeys::up, '\x84', CallerKeys::left}},
        {"Enter and Backspace as ever", {"\xc3\xb6\x7f\r\n"}, "\x94\x7f\r"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(visible(keys_of(c.reads, true)), visible(c.keys)) << c.name;
}

// The same two bytes that make one key in UTF-8, \xc3\xbc, are two CP437 characters here and must
// not be joined, and \xff passes as well.
TEST(CallerCharset, Cp437KeysPassAsTheyCome) {
    EXPECT_EQ(visible(keys_of({"M\x81ller \xc3\xbc\xff"}, false)),
              visible("M\x81ller \xc3\xbc\xff"));
}

// The keyword and its value are read without regard to case, and the last line wins: auto followed
// by CP437 gives CP437. An unknown value, no value, or a value run together with the keyword
// leaves the set at CP437.
TEST(CallerCharset, KeywordPicksTheSet) {
    struct {
        const char *text;
        ODCharset charset;
    } cases[] = {
        {"", ODCharset::cp437},
        {"CallerCharset UTF-8\n", ODCharset::utf8},
        {"callercharset utf8 ; a web terminal\n", ODCharset::utf8},
        {"CALLERCHARSET Auto\n", ODCharset::detect},
        {"CallerCharset auto\nCallerCharset CP437\n", ODCharset::cp437},
        {"CallerCharset Latin-1\n", ODCharset::cp437},
        {"CallerCharset\n", ODCharset::cp437},
        {"CallerCharsetUTF-8\n", ODCharset::cp437},
    };
    for (const auto &c : cases) {
        // Made anew for each row, so a set picked by one text cannot carry over into the next.
        ODControl ctl{};
        ConfigHeld held;
        CustomDrop drop;
        config_read_text(c.text, ConfigSource{}, ctl, held, drop);
        // Compared as integers so that a mismatch is shown as plain numbers.
        EXPECT_EQ(static_cast<int>(ctl.caller_charset),
                  static_cast<int>(c.charset))
            << c.text;
    }
}

TEST(CallerCharset, HostWordsForTheOtherKeywordsLeaveCallerCharsetKnown) {
    ODControl ctl{};
    // The host's own word goes in before config_fill_words, which must keep it and still leave the
    // words the host did not give usable. KeinDTR then sets no_dtr_disable, and CallerCharset is
    // read under its usual name.
    std::snprintf(ctl.config_keywords[48], sizeof ctl.config_keywords[48], "%s",
                  "KeinDTR");
    config_fill_words(ctl);
    ConfigHeld held;
    CustomDrop drop;
    config_read_text("KeinDTR\nCallerCharset UTF-8\n", ConfigSource{}, ctl,
                     held, drop);
    EXPECT_TRUE(ctl.no_dtr_disable);
    EXPECT_EQ(ctl.caller_charset, ODCharset::utf8);
}

// A cursor report is Escape, [, row, ;, column, R. The answer is the second number, so "\x1b[5;3R"
// gives 3, and the bytes around it, ab and cd, come back joined as abcd.
TEST(CallerCharset, ProbeAnswerIsTakenOutOfTheCallersBytes) {
    struct {
        const char *name;
        std::vector<std::string> reads;
        int column; // 0: no answer
        // What must be left for the door, in order. Bytes that only begin like a report are given
        // back whole, so no key is lost; of two Escapes in a row, the first is the caller's key
        // and the second opens the report.
        std::string typed;
    } cases[] = {
        {"a UTF-8 terminal", {"\x1b[12;2R"}, 2, ""},
        {"a CP437 terminal, keys around it", {"ab\x1b[5;3Rcd"}, 3, "abcd"},
        {"split anywhere", {"x\x1b", "[1", "0;", "2", "R"}, 2, "x"},
        {"a cursor key is the caller's", {"\x1b[A\x1b[1;2R"}, 2, "\x1b[A"},
        {"an unfinished report is kept as typed", {"\x1b[12;"}, 0, "\x1b[12;"},
        {"no column is no report", {"\x1b[3;R"}, 0, "\x1b[3;R"},
        {"digits without end are no report",
         {"\x1b[123456;2R"},
         0,
         "\x1b[123456;2R"},
        {"an Escape key then the report", {"\x1b\x1b[2;2R"}, 2, "\x1b"},
    };
    for (const auto &c : cases) {
        // One object takes all reads of a row, since a report may be cut at any byte, even inside
        // its row number as in "[1" and "0;".
        ProbeAnswer a;
        for (const std::string &r : c.reads)
            a.feed(r);
        // The column is asked for only once an answer is in; otherwise 0 stands for none, which a
        // real report cannot give because columns count from 1.
        EXPECT_EQ(a.answered() ? a.column() : 0, c.column) << c.name;
        EXPECT_EQ(visible(a.typed()), visible(c.typed)) << c.name;
    }
}

} // namespace
