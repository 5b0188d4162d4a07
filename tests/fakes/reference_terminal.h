// Test helpers shared by the caller-stream and character-set tests: a
// reference terminal that the encoder's bytes are played into, the door
// calls those tests make (and rounds of random ones), the encoder run over
// them, and the same calls sent in full.
#pragma once

#include "kit/base/cp437.h"
#include "kit/doorkit.h"
#include "kit/screen/ansi_codes.h"
#include "kit/screen/screen_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace refterm {

// Shows control bytes so a mismatch is readable.
inline std::string visible(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---------------------------------------------------------------------
// A reference terminal. It wraps at once after column 80 (ANSI.SYS) or
// waits there for the next character (a VT), takes ANSI or AVATAR codes,
// and keeps each byte as it came, shows it as its CP437 glyph (the PC's
// screen, which shows every byte as its glyph but bell, backspace, tab,
// line feed and carriage return) or reads UTF-8 (a modern terminal).
enum class Wrap { at_once, deferred };
enum class Glyphs { bytes, cp437, utf8 };

class RefTerm {
  public:
    RefTerm(int rows, Wrap wrap, bool avatar, Glyphs glyphs = Glyphs::bytes)
        : rows_(rows), wrap_(wrap), avatar_(avatar), glyphs_(glyphs),
          cells_(static_cast<std::size_t>(rows * 80), Cell{U'?', 0x1e}) {}

    void feed(const std::string &bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (!avatar_ && b == 0x1b && i + 1 < bytes.size() &&
                bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < bytes.size() &&
                       (std::isdigit(static_cast<unsigned char>(bytes[j])) ||
                        bytes[j] == ';'))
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
            } else if (glyphs_ == Glyphs::utf8) {
                utf8(bytes, i);
            } else if (!control(b)) {
                if (glyphs_ == Glyphs::cp437)
                    print(cp437_to_unicode(b));
                else if (b < 0x20)
                    after_column_80_ = false; // a code it does not know
                else
                    print(b);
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
                            (a.ch == U' ' ? (a.attr & 0xf0) == (b.attr & 0xf0)
                                          : a.attr == b.attr);
                if (!same) {
                    *where = "row " + std::to_string(r) + " column " +
                             std::to_string(c) + ": " + shown(a) + " against " +
                             shown(b);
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

    // A row without its trailing blanks: as characters, and as the bytes a
    // terminal that keeps bytes holds.
    std::u32string row(int r) const {
        std::u32string s;
        for (int c = 1; c <= 80; ++c)
            s += at(r, c).ch;
        return s.substr(0, s.find_last_not_of(U' ') + 1);
    }
    std::string row_text(int r) const {
        std::string s;
        for (int c = 1; c <= 80; ++c)
            s += static_cast<char>(at(r, c).ch);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    bool broken = false;             // a byte that is no UTF-8
    bool seen_other_control = false; // a control code the PC shows as glyph
    // Behind a host's relay that sends each line feed as CR LF (WWIV's and
    // ENiGMA's standard I/O).
    bool lf_as_crlf = false;

  private:
    struct Cell {
        char32_t ch;
        int attr;
    };
    static std::string shown(const Cell &cell) {
        std::string s = "U+" + std::to_string(static_cast<long>(cell.ch));
        if (cell.ch >= 0x20 && cell.ch < 0x7f)
            s += " '" + std::string(1, static_cast<char>(cell.ch)) + "'";
        return s + "/" + std::to_string(cell.attr);
    }
    const Cell &at(int r, int c) const {
        return cells_[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
    }
    Cell &at(int r, int c) {
        return cells_[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
    }

    // One character read as UTF-8 from bytes[i], i left on its last byte.
    void utf8(const std::string &bytes, std::size_t &i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int more = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
        if (b >= 0x80 && more == 0) {
            broken = true;
            return;
        }
        char32_t cp = more ? b & (0x3f >> more) : b;
        for (int k = 0; k < more; ++k) {
            if (i + 1 >= bytes.size() ||
                (static_cast<unsigned char>(bytes[i + 1]) & 0xc0) != 0x80) {
                broken = true;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[++i]) & 0x3f);
        }
        if (cp < 0x20 || cp == 0x7f) {
            if (!control(static_cast<unsigned char>(cp)))
                seen_other_control = true;
        } else {
            print(cp);
        }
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
            c = Cell{U' ', attr_};
    }
    void scroll() {
        cells_.erase(cells_.begin(), cells_.begin() + 80);
        cells_.insert(cells_.end(), 80, Cell{U' ', attr_});
    }
    void line_feed() {
        if (r_ == rows_)
            scroll();
        else
            ++r_;
    }
    // The control codes every terminal here acts on; false for any other
    // byte.
    bool control(unsigned char b) {
        switch (b) {
        case '\r':
            c_ = 1;
            break;
        case '\n':
            if (lf_as_crlf) c_ = 1;
            line_feed();
            break;
        case '\b':
            if (c_ > 1) --c_;
            break;
        case '\t':
            c_ = std::min(80, (c_ - 1) / 8 * 8 + 9);
            break;
        case '\a':
            return true;
        default:
            return false;
        }
        pend_ = false;
        after_column_80_ = false;
        return true;
    }
    void print(char32_t ch) {
        if (pend_) {
            c_ = 1;
            line_feed();
            pend_ = false;
        }
        at(r_, c_) = Cell{ch, attr_};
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
    Glyphs glyphs_;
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
inline Op T(std::string s) {
    return Op{Op::text, std::move(s)};
}
inline Op C(int attr) {
    return Op{Op::colour, {}, attr};
}
inline Op P(int row, int column) {
    return Op{Op::cursor, {}, row, column};
}
inline Op X() {
    return Op{Op::clear, {}};
}
inline Op F() {
    return Op{Op::flush, {}};
}

// Random door calls, for the tests that play many rounds of them. Each
// round is 5 to 34 calls, each one of the ten slots drawn at random: text
// from `words`, a colour from `colours`, a position on the screen or, with
// off_screen, anywhere up to one row and one column past its edges.
struct OpDeck {
    std::vector<std::string> words;
    std::vector<int> colours;
    Op::Kind slots[10];
    bool off_screen = false;
};

class RandomOps {
  public:
    RandomOps(unsigned seed, OpDeck deck)
        : rng_(seed), deck_(std::move(deck)) {}

    std::vector<Op> round(int rows) {
        std::vector<Op> ops;
        int n = 5 + pick(30);
        for (int i = 0; i < n; ++i) {
            switch (deck_.slots[pick(10)]) {
            case Op::clear:
                ops.push_back(X());
                break;
            case Op::colour:
                ops.push_back(C(deck_.colours[static_cast<std::size_t>(
                    pick(static_cast<int>(deck_.colours.size())))]));
                break;
            case Op::cursor:
                ops.push_back(deck_.off_screen
                                  ? P(pick(rows + 2), pick(82))
                                  : P(1 + pick(rows), 1 + pick(80)));
                break;
            case Op::flush:
                ops.push_back(F());
                break;
            case Op::text: {
                std::string w = deck_.words[static_cast<std::size_t>(
                    pick(static_cast<int>(deck_.words.size())))];
                // A NUL is written "\x00", which makes an empty string.
                if (w.empty()) w = std::string(1, '\0');
                ops.push_back(T(w));
            }
            }
        }
        return ops;
    }

  private:
    int pick(int n) {
        return static_cast<int>(rng_() % static_cast<unsigned>(n));
    }

    std::mt19937 rng_;
    OpDeck deck_;
};

// Every call sent in full, in CP437: ANSI codes (what the PC's screen
// shows) or AVATAR ones.
inline std::string full_stream(const std::vector<Op> &ops,
                               bool avatar = false) {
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

// The calls through the screen writer, with what each flush took from the
// caller's encoder.
inline void apply(ScreenWriter &w, const Op &op) {
    switch (op.kind) {
    case Op::text:
        w.text(op.bytes);
        break;
    case Op::colour:
        w.colour(static_cast<std::uint8_t>(op.a));
        break;
    case Op::cursor:
        w.cursor(op.a, op.b);
        break;
    case Op::clear:
        w.clear();
        break;
    case Op::flush:
        break;
    }
}

inline std::string encoded(const std::vector<Op> &ops, ODDisplay display,
                           int rows, ODCharset charset = ODCharset::cp437) {
    ScreenWriter w;
    w.start(display, rows);
    w.set_charset(charset);
    std::string s;
    for (const Op &op : ops) {
        apply(w, op);
        if (op.kind == Op::flush) s += w.drain_caller();
    }
    return s + w.drain_caller();
}
inline std::string encoded(const std::vector<Op> &ops, ODDisplay display,
                           ODCharset charset, int rows = 24) {
    return encoded(ops, display, rows, charset);
}

} // namespace refterm
