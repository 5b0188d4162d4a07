// The caller's byte stream: exact bytes for one screen in AVATAR and plain
// text, the shortest colour changes, and blank runs that a cursor move
// replaces. Beside that, the stream is played into small reference
// terminals (an ANSI.SYS-like one that wraps at once, a VT-like one that
// waits in column 80, and an AVATAR one) and must leave the same screen as
// the same calls sent in full, code for code and blank for blank.
#include "kit/doorkit.h"
#include "kit/screen/ansi_codes.h"
#include "kit/screen/caller_encoder.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Shows control bytes so a mismatch is readable.
std::string visible(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0x1b)
            out += "\\e";
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// ---------------------------------------------------------------------
// A reference terminal.
enum class Wrap { at_once, deferred };

class RefTerm {
  public:
    RefTerm(int rows, Wrap wrap, bool avatar)
        : rows_(rows), wrap_(wrap), avatar_(avatar),
          cells_(static_cast<std::size_t>(rows * 80), Cell{'?', 0x1e}) {}

    void feed(const std::string &bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (!avatar_ && b == 0x1b && i + 1 < bytes.size() &&
                bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < bytes.size() &&
                       (std::isdigit(bytes[j]) || bytes[j] == ';'))
                    ++j;
                csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j;
            } else if (avatar_ && b == 0x16) {
                unsigned char op = static_cast<unsigned char>(bytes[++i]);
                if (op == 1)
                    attr_ = static_cast<unsigned char>(bytes[++i]) & 0x7f;
                if (op == 2) attr_ |= 0x80;
                if (op == 3) up(1);
                if (op == 4) down_no_scroll(1);
                if (op == 5) c_ = std::max(1, c_ - 1), pend_ = false;
                if (op == 6) c_ = std::min(80, c_ + 1), pend_ = false;
                if (op == 8) {
                    int r = static_cast<unsigned char>(bytes[++i]);
                    int c = static_cast<unsigned char>(bytes[++i]);
                    go(r, c);
                }
            } else if (avatar_ && b == 0x19) {
                auto ch = static_cast<unsigned char>(bytes[++i]);
                int n = static_cast<unsigned char>(bytes[++i]);
                for (int k = 0; k < n; ++k)
                    print(ch);
            } else if (avatar_ && b == 0x0c) {
                attr_ = 3;
                clear();
                go(1, 1);
            } else {
                control_or_print(b);
            }
        }
    }

    // Same look: characters equal, and the colour that shows (a blank
    // shows only its background and blink).
    bool same_look(const RefTerm &o, std::string *where) const {
        for (int r = 1; r <= rows_; ++r)
            for (int c = 1; c <= 80; ++c) {
                const Cell &a = at(r, c), &b = o.at(r, c);
                bool same = a.ch == b.ch &&
                            (a.ch == ' ' ? (a.attr & 0xf0) == (b.attr & 0xf0)
                                         : a.attr == b.attr);
                if (!same) {
                    *where =
                        "row " + std::to_string(r) + " column " +
                        std::to_string(c) + ": '" + static_cast<char>(a.ch) +
                        "'/" + std::to_string(a.attr) + " against '" +
                        static_cast<char>(b.ch) + "'/" + std::to_string(b.attr);
                    return false;
                }
            }
        // After a character in column 80 terminals part on where the cursor
        // shows until the next character.
        if (!o.after_column_80_ && (r_ != o.r_ || c_ != o.c_)) {
            *where = "cursor " + std::to_string(r_) + "," + std::to_string(c_) +
                     " against " + std::to_string(o.r_) + "," +
                     std::to_string(o.c_);
            return false;
        }
        return true;
    }

    std::string row_text(int r) const {
        std::string s;
        for (int c = 1; c <= 80; ++c)
            s += static_cast<char>(at(r, c).ch);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

  private:
    struct Cell {
        unsigned char ch;
        int attr;
    };
    const Cell &at(int r, int c) const {
        return cells_[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
    }
    Cell &at(int r, int c) {
        return cells_[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
    }

    void go(int r, int c) {
        after_column_80_ = false;
        r_ = std::clamp(r, 1, rows_);
        c_ = std::clamp(c, 1, 80);
        pend_ = false;
    }
    void up(int n) { go(r_ - n, c_); }
    void down_no_scroll(int n) { go(r_ + n, c_); }
    void clear() {
        for (Cell &c : cells_)
            c = Cell{' ', attr_};
    }
    void scroll() {
        cells_.erase(cells_.begin(), cells_.begin() + 80);
        cells_.insert(cells_.end(), 80, Cell{' ', attr_});
    }
    void line_feed() {
        if (r_ == rows_)
            scroll();
        else
            ++r_;
    }
    void control_or_print(unsigned char b) {
        if (b != '\a') after_column_80_ = false;
        switch (b) {
        case '\r':
            c_ = 1;
            pend_ = false;
            return;
        case '\n':
            line_feed();
            pend_ = false;
            return;
        case '\b':
            if (c_ > 1) --c_;
            pend_ = false;
            return;
        case '\t':
            c_ = std::min(80, (c_ - 1) / 8 * 8 + 9);
            pend_ = false;
            return;
        case '\a':
            return;
        default:
            if (b < 0x20) return;
            print(b);
        }
    }
    void print(unsigned char b) {
        if (pend_) {
            c_ = 1;
            line_feed();
            pend_ = false;
        }
        at(r_, c_) = Cell{b, attr_};
        after_column_80_ = c_ == 80;
        if (c_ < 80)
            ++c_;
        else if (wrap_ == Wrap::deferred)
            pend_ = true;
        else {
            c_ = 1;
            line_feed();
        }
    }
    void csi(const std::string &params, char final) {
        std::vector<int> p;
        std::size_t start = 0;
        for (;;) {
            std::size_t semi = params.find(';', start);
            std::string one = params.substr(start, semi - start);
            p.push_back(one.empty() ? -1 : std::stoi(one));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        auto arg = [&p](std::size_t i, int dflt) {
            return i < p.size() && p[i] > 0 ? p[i] : dflt;
        };
        static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        switch (final) {
        case 'H':
            go(arg(0, 1), arg(1, 1));
            break;
        case 'A':
            up(arg(0, 1));
            break;
        case 'B':
            down_no_scroll(arg(0, 1));
            break;
        case 'C':
            go(r_, c_ + arg(0, 1));
            break;
        case 'D':
            go(r_, c_ - arg(0, 1));
            break;
        case 'J':
            clear();
            if (wrap_ == Wrap::at_once) go(1, 1); // ANSI.SYS homes
            break;
        case 'm':
            for (int v : p) {
                if (v <= 0) attr_ = 7;
                if (v == 1) attr_ |= 0x08;
                if (v == 5) attr_ |= 0x80;
                if (v >= 30 && v <= 37) attr_ = (attr_ & ~7) | pc[v - 30];
                if (v >= 40 && v <= 47)
                    attr_ = (attr_ & ~0x70) | (pc[v - 40] << 4);
            }
            break;
        default:
            break;
        }
    }

    int rows_;
    Wrap wrap_;
    bool avatar_;
    std::vector<Cell> cells_;
    int r_ = 1, c_ = 1;
    bool pend_ = false;
    bool after_column_80_ = false;
    int attr_ = 7;
};

// ---------------------------------------------------------------------
// The door's calls, sent to the encoder and, in full, to a reference
// stream.
struct Op {
    enum Kind { text, colour, cursor, clear, flush } kind;
    std::string bytes;
    int a = 0, b = 0;
};

std::string full_stream(const std::vector<Op> &ops, bool avatar) {
    std::string s;
    int attr = -1;
    auto colour = [&s, avatar](int a) {
        if (avatar) {
            s += "\x16\x01";
            s += static_cast<char>(a & 0x7f);
            if (a & 0x80) s += "\x16\x02";
        } else {
            s += sgr_for_attr(static_cast<std::uint8_t>(a), SgrStyle::caller);
        }
    };
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::text:
            s += op.bytes;
            break;
        case Op::colour:
            attr = op.a;
            colour(attr);
            break;
        case Op::cursor:
            if (op.a < 1 || op.b < 1) break;
            if (avatar) {
                s += "\x16\x08";
                s += static_cast<char>(op.a);
                s += static_cast<char>(op.b);
            } else {
                s += ansi_cursor(op.a, op.b);
            }
            break;
        case Op::clear:
            if (avatar) {
                s += '\x0c';
                if (attr >= 0) colour(attr);
            } else {
                if (attr < 0) attr = 7;
                colour(attr);
                s += "\x1b[2J\x1b[H";
            }
            break;
        case Op::flush:
            break;
        }
    }
    return s;
}

std::string encoded(const std::vector<Op> &ops, ODDisplay display, int rows) {
    CallerEncoder enc;
    enc.set_display(display);
    enc.set_rows(rows);
    std::string s;
    for (const Op &op : ops) {
        switch (op.kind) {
        case Op::text:
            enc.text(op.bytes);
            break;
        case Op::colour:
            enc.colour(static_cast<std::uint8_t>(op.a));
            break;
        case Op::cursor:
            enc.cursor(op.a, op.b);
            break;
        case Op::clear:
            enc.clear_screen();
            break;
        case Op::flush:
            s += enc.take();
            break;
        }
    }
    return s + enc.take();
}

Op T(std::string s) {
    return Op{Op::text, std::move(s)};
}
Op C(int attr) {
    return Op{Op::colour, {}, attr};
}
Op P(int row, int column) {
    return Op{Op::cursor, {}, row, column};
}
Op X() {
    return Op{Op::clear, {}};
}
Op F() {
    return Op{Op::flush, {}};
}

// Plays both streams into each kind of terminal and compares the screens.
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
    }
}

// ---------------------------------------------------------------------

TEST(CallerStream, ShortestColourChangeFromTheLastAttribute) {
    struct {
        int from, to;
        const char *sgr;
    } cases[] = {
        {0x07, 0x07, ""},
        {-1, 0x07, "\x1b[0m"},
        {-1, 0x1f, "\x1b[0;1;44m"},
        {0x07, 0x02, "\x1b[32m"},      // foreground only
        {0x0e, 0x0d, "\x1b[35m"},      // bright stays on
        {0x07, 0x0c, "\x1b[1;31m"},    // bright turns on
        {0x0c, 0x04, "\x1b[0;31m"},    // bright off needs a reset
        {0x8c, 0x0c, "\x1b[0;1;31m"},  // so does blink off
        {0x07, 0x87, "\x1b[5m"},       // blink on
        {0x07, 0x17, "\x1b[44m"},      // background only
        {0x1f, 0x0f, "\x1b[40m"},      // background back to black
        {0x02, 0x07, "\x1b[0m"},       // a reset is shorter than 37
        {0x1e, 0x07, "\x1b[0m"},       // reset shorter than the step
        {0x7e, 0x9c, "\x1b[5;31;44m"}, // bright kept, blink on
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
        CallerEncoder enc;
        enc.set_display(c.display);
        enc.set_rows(24);
        for (const Op &op : c.ops) {
            if (op.kind == Op::text) enc.text(op.bytes);
            if (op.kind == Op::colour)
                enc.colour(static_cast<std::uint8_t>(op.a));
            if (op.kind == Op::clear) enc.clear_screen();
        }
        enc.take();
        enc.default_colour();
        EXPECT_EQ(visible(enc.take()), visible(c.tail)) << c.name;
        // Once there, it stays: a second call sends nothing.
        enc.default_colour();
        EXPECT_EQ(visible(enc.take()), "") << c.name;
    }
}

// A screen like the who's-on list: a centred title, a header, a rule,
// padded rows in colour, a prompt.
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
        "\x19 \x04" // a gap of four: a run of blanks
        "\x16\x01\x0e"
        "ANN" // its padding left out
        "\x16\x08\x07\x05\x16\x01\x07"
        "2" // an empty name costs nothing
        "\n\r\x16\x01\x0cQ)uit";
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
         "\x1b[0m\x1b[2J\x1b[Ha\x1b[6Cb"},
        {"trailing blanks and line ends cost only the next move",
         24,
         {X(), T("ab     \n\r\n\r   \n\rc")},
         "\x1b[0m\x1b[2J\x1b[Hab\x1b[4Hc"},
        {"blanks in another background are sent",
         24,
         {X(), C(0x17), T("a   b")},
         "\x1b[0m\x1b[2J\x1b[H\x1b[44ma   b"},
        {"blanks over text are sent",
         24,
         {X(), T("abcdefgh\r"), T("      x")},
         "\x1b[0m\x1b[2J\x1b[Habcdefgh\r      x"},
        {"before any clear blanks are sent as printed",
         24,
         {T("a      b")},
         "a      b"},
        {"after a scroll blanks are sent as printed",
         3,
         {X(), P(3, 1), T("x\n\r\n\ry      z")},
         "\x1b[0m\x1b[2J\x1b[3Hx\n\r\n\ry      z"},
        {"a blank in column 80 then a character on the next row",
         24,
         {X(), P(1, 79), T("a b")},
         "\x1b[0m\x1b[2J\x1b[1;79Ha\n\rb"},
        {"a clear with the cursor home leaves it known",
         24,
         {X(), T("a"), P(1, 1), F(), X(), T("b")},
         "\x1b[0m\x1b[2J\x1b[Ha\b\x1b[2Jb"},
        {"the cursor goes where the door left it when the kit waits",
         24,
         {X(), T("a"), P(2, 10), F(), T("     ")},
         "\x1b[0m\x1b[2J\x1b[Ha\n\x1b[8C\x1b[5C"},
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
    const int colours[] = {0x07, 0x0f, 0x0c, 0x04, 0x17,
                           0x1f, 0x8e, 0x0e, 0x70, 0x03};
    std::mt19937 rng(7);
    auto pick = [&rng](int n) {
        return static_cast<int>(rng() % static_cast<unsigned>(n));
    };
    for (int rows : {24, 5, 2}) {
        for (int round = 0; round < 300; ++round) {
            std::vector<Op> ops;
            int n = 5 + pick(30);
            for (int i = 0; i < n; ++i) {
                switch (pick(10)) {
                case 0:
                    ops.push_back(X());
                    break;
                case 1:
                case 2:
                    ops.push_back(C(colours[pick(10)]));
                    break;
                case 3:
                    ops.push_back(P(pick(rows + 2), pick(82)));
                    break;
                case 4:
                    ops.push_back(F());
                    break;
                default:
                    ops.push_back(T(words[static_cast<std::size_t>(
                        pick(static_cast<int>(words.size())))]));
                }
            }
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
    CallerEncoder enc;
    EXPECT_EQ(enc.display(), ODDisplay::ansi);
    enc.set_rows(24);
    enc.colour(0x0c);
    enc.text("a");
    EXPECT_EQ(visible(enc.take()), "\\e[0;1;31ma");

    enc.set_display(ODDisplay::avatar);
    enc.set_charset(ODCharset::utf8); // an AVATAR terminal takes CP437
    enc.colour(0x0e);
    enc.text("\xdb");
    EXPECT_EQ(visible(enc.take()), "\\x16\\x01\\x0e\\xdb");
    EXPECT_FALSE(enc.utf8());

    enc.set_display(ODDisplay::plain);
    EXPECT_TRUE(enc.utf8());
    enc.colour(0x0a);
    enc.cursor(3, 3);
    enc.text("\xdb");
    EXPECT_EQ(visible(enc.take()), "\\xe2\\x96\\x88"); // the block in UTF-8

    enc.set_display(ODDisplay::ansi);
    enc.set_charset(ODCharset::cp437);
    enc.clear_screen();
    enc.cursor(2, 5);
    enc.text("x");
    // The terminal is still in the door's yellow, sent in AVATAR: the clear
    // needs no colour first, and leaves the cursor where ANSI.SYS and VT
    // terminals part, so the move to 2,5 goes in full.
    EXPECT_EQ(visible(enc.take()), "\\e[2J\\e[2;5Hx");
}
