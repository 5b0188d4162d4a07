// Sysop chat's line discipline, the caller's screen drawn again from the
// console's model after a chat or a shell, and the shell the kit picks.
#include "kit/screen/caller_redraw.h"
#include "kit/screen/screen_writer.h"
#include "kit/session/chat.h"
#include "kit/session/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Types text as one side, from column 1, and returns what was printed.
std::string type(ChatWriter &w, ChatSide side, std::string_view keys,
                 ScreenWriter &screen) {
    std::string out;
    for (char c : keys) {
        std::string bytes = w.key(side, c, screen.screen().cursor_column());
        screen.text(bytes);
        out += bytes;
    }
    return out;
}

std::string row(const TextScreen &s, int r) {
    std::string text;
    for (int c = 1; c <= TextScreen::columns; ++c)
        text += static_cast<char>(s.at(r, c).ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ChatWriter, AWordCrossingTheEdgeMovesDownWhole) {
    ChatWriter w;
    ScreenWriter s;
    std::string line(74, 'a');
    type(w, ChatSide::caller, line + " hello world", s);
    EXPECT_EQ(row(s.screen(), 1), line); // "hell" fitted, and went down
    EXPECT_EQ(row(s.screen(), 2), "hello world");
    EXPECT_EQ(s.screen().cursor_row(), 2);
}

TEST(ChatWriter, EdgeCases) {
    struct {
        const char *name;
        std::string keys;
        std::string row1, row2;
    } cases[] = {
        // A blank at the full edge just starts the next line.
        {"blank at edge", std::string(79, 'x') + " y", std::string(79, 'x'),
         "y"},
        // A word as long as the line cannot move: it breaks.
        {"long word", std::string(81, 'z'), std::string(79, 'z'), "zz"},
        // Backspace stops at the margin; Enter starts a line.
        {"backspace", "ab\b\b\bc\rd", "c", "d"},
        // Control keys other than Enter and Backspace type nothing.
        {"controls", "a\x05\tb", "ab", ""},
    };
    for (const auto &c : cases) {
        ChatWriter w;
        ScreenWriter s;
        type(w, ChatSide::sysop, c.keys, s);
        EXPECT_EQ(row(s.screen(), 1), c.row1) << c.name;
        EXPECT_EQ(row(s.screen(), 2), c.row2) << c.name;
    }
}

TEST(ChatWriter, TheOtherSidesWordIsNotCarriedAlong) {
    ChatWriter w;
    ScreenWriter s;
    type(w, ChatSide::caller, std::string(76, 'c') + "abc", s);
    // The sysop's first letter lands past the edge: the caller's "abc" is
    // the caller's, and stays.
    type(w, ChatSide::sysop, "z", s);
    EXPECT_EQ(row(s.screen(), 1), std::string(76, 'c') + "abc");
    EXPECT_EQ(row(s.screen(), 2), "z");
}

// Plays the encoder's ANSI into a screen model standing in for the
// caller's terminal: clear, cursor moves, SGR, and text.
void replay(ScreenWriter &term, const std::string &bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes.compare(i, 4, "\x1b[2J") == 0) {
            term.clear();
            i += 4;
        } else if (bytes[i] == '\x1b') {
            std::size_t end = bytes.find_first_of("HABCDm", i);
            std::string seq = bytes.substr(i + 2, end - i - 2);
            int n = seq.empty() ? 1 : std::atoi(seq.c_str());
            int r = term.screen().cursor_row();
            int col = term.screen().cursor_column();
            if (bytes[end] == 'H') {
                r = 1, col = 1;
                std::sscanf(seq.c_str(), "%d;%d", &r, &col);
                term.cursor(r, col);
            } else if (bytes[end] == 'A') {
                term.cursor(std::max(1, r - n), col);
            } else if (bytes[end] == 'B') {
                term.cursor(r + n, col);
            } else if (bytes[end] == 'C') {
                term.cursor(r, col + n);
            } else if (bytes[end] == 'D') {
                term.cursor(r, std::max(1, col - n));
            } else {
                // SGR parts, ANSI colour numbers back to the PC's.
                static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
                int attr = term.screen().attr();
                std::size_t at = 0;
                do {
                    int v = std::atoi(seq.c_str() + at);
                    if (v == 0) attr = 0x07;
                    if (v == 1) attr |= 0x08;
                    if (v == 5) attr |= 0x80;
                    if (v >= 30 && v <= 37) attr = (attr & ~7) | pc[v - 30];
                    if (v >= 40 && v <= 47)
                        attr = (attr & ~0x70) | (pc[v - 40] << 4);
                    at = seq.find(';', at);
                } while (at++ != std::string::npos);
                term.colour(static_cast<std::uint8_t>(attr));
            }
            i = end + 1;
        } else {
            term.text(bytes.substr(i++, 1));
        }
    }
}

// What the caller's terminal shows after the redraw, run through a second
// screen model as a stand-in terminal (ANSI: clear, moves, colours).
TEST(CallerRedraw, PutsEveryCellBackAndLeavesTheCursorAndColour) {
    ScreenWriter drawn;
    drawn.colour(0x0E);
    drawn.cursor(2, 11);
    drawn.text("Quorvale's");
    drawn.colour(0x1F); // white on blue: the blanks show too
    drawn.cursor(5, 1);
    drawn.text("   ");
    drawn.colour(0x0C);
    drawn.cursor(23, 70);
    drawn.text("\x1b"
               "end"); // a control glyph goes as a blank
    drawn.cursor(7, 9);
    const TextScreen &before = drawn.screen();

    struct {
        bool may_clear;
    } cases[] = {{true}, {false}};
    for (const auto &c : cases) {
        CallerEncoder enc;
        enc.set_display(ODDisplay::ansi);
        caller_redraw(before, enc, c.may_clear);
        std::string bytes = enc.drain();
        EXPECT_EQ(bytes.find("\x1b[2J") != std::string::npos, c.may_clear);
        // Replay on a terminal model that had chat all over it.
        ScreenWriter term;
        term.text(std::string(23 * 80 - 1, 'C'));
        replay(term, bytes);
        for (int r = 1; r <= TextScreen::window_rows; ++r)
            for (int col = 1; col <= 79; ++col) {
                Cell want = before.at(r, col), got = term.screen().at(r, col);
                if (want.ch < 0x20) want.ch = ' ';
                bool blank = want.ch == ' ' && (want.attr & 0x70) == 0;
                if (blank)
                    EXPECT_EQ(got.ch, ' ') << r << "," << col;
                else
                    EXPECT_EQ(got, want) << r << "," << col;
            }
        EXPECT_EQ(term.screen().cursor_row(), 7);
        EXPECT_EQ(term.screen().cursor_column(), 9);
        // The next character comes in the door's colour: the encoder sends a
        // colour with the character that needs it.
        enc.print("x");
        replay(term, enc.drain());
        EXPECT_EQ(term.screen().at(7, 9), (Cell{'x', 0x0C}));
    }
}

TEST(CallerRedraw, PlainTextGetsTheLinesUpToTheCursor) {
    ScreenWriter s;
    s.text("first\n\r\n\rthird line");
    s.cursor(3, 6);
    CallerEncoder enc;
    enc.set_display(ODDisplay::plain);
    caller_redraw(s.screen(), enc, false);
    EXPECT_EQ(enc.drain(), "\r\nfirst\r\n\r\nthird");
}

TEST(Shell, ComspecThenShellThenBinSh) {
    struct {
        std::map<std::string, std::string> env;
        std::vector<std::string> programs;
    } cases[] = {
        {{}, {"/bin/sh"}},
        {{{"SHELL", "/bin/bash"}}, {"/bin/bash", "/bin/sh"}},
        {{{"COMSPEC", "/x/cmd"}, {"SHELL", "/bin/bash"}},
         {"/x/cmd", "/bin/bash", "/bin/sh"}},
        {{{"COMSPEC", ""}, {"SHELL", ""}}, {"/bin/sh"}},
    };
    static const std::map<std::string, std::string> *env;
    for (const auto &c : cases) {
        env = &c.env;
        auto lookup = [](const char *name) -> const char * {
            auto it = env->find(name);
            return it == env->end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(shell_candidates(lookup), c.programs);
    }
}

} // namespace
