// sysop.cfg: two lines (BBS name, sysop name), then seven values separated
// by any white space. Reading stops at the first value that cannot be read;
// the settings after it keep what they had, and standard error says which
// line and field stopped it, so the sysop can mend the file.
#include "door/door.h"

#include "common/helpers.h"
#include "common/tables.h"
#include "door/door_state.h"
#include "dos/dos.h"
#include "kit/doorkit.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

DosFile *cfg;
int line; // line of the next character, from 1

int next() {
    int c = dos_getc(cfg);
    if (c == '\n') ++line;
    return c;
}

void back(int c) {
    if (c == '\n') --line;
    dos_ungetc(cfg, c);
}

// Why the reading stopped at a field, for the sysop.
const char *failure;
int failureline;

bool fail(const char *why) {
    failure = why;
    failureline = line;
    return false;
}

bool blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
           c == '\r';
}

int skipblanks() {
    int c;
    do
        c = next();
    while (blank(c));
    return c;
}

// A line of at most max characters into dst; a longer line is cut and the
// rest of it dropped, so the values after it stay where the sysop put them.
bool readline(char *dst, int max) {
    int c = next();
    if (c < 0) return fail("missing");
    int len = 0;
    for (; c >= 0 && c != '\n'; c = next())
        if (len < max) dst[len++] = static_cast<char>(c);
    dst[len] = '\0';
    return true;
}

int digitvalue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Optional sign, then digits: 0x/0X hexadecimal, a leading 0 octal, else
// decimal. Wraps in 32 bits. The character that ends it stays unread.
bool readnumber(std::int32_t &out) {
    int c = skipblanks();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = next();
    }
    if (!std::isdigit(c)) {
        back(c);
        return fail(c < 0 ? "missing" : "not a number");
    }
    std::uint32_t base = 10;
    std::uint32_t value = 0;
    if (c == '0') {
        int x = next();
        if (x == 'x' || x == 'X') {
            int h = next();
            if (digitvalue(h) < 16) {
                base = 16;
                c = h;
            } else {
                // "0x" with no hex digit: the number is the 0, and the x
                // is left for the next field.
                back(h);
                back(x);
                out = 0;
                return true;
            }
        } else {
            base = 8;
            c = x;
        }
    }
    for (; c >= 0 && digitvalue(c) < static_cast<int>(base); c = next())
        value = value * base + static_cast<std::uint32_t>(digitvalue(c));
    back(c);
    if (negative) value = 0u - value;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool readshort(std::int16_t &out) {
    std::int32_t v;
    if (!readnumber(v)) return false;
    out = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
    return true;
}

// One non-blank character; the rest of its word is left for the next field.
bool readchar(char &out) {
    int c = skipblanks();
    if (c < 0) return fail("missing");
    out = static_cast<char>(c);
    return true;
}

// A word of any length, stored cut to max characters.
bool readword(char *dst, int max, int *at = nullptr) {
    int c = skipblanks();
    if (c < 0) return fail("missing");
    if (at) *at = line;
    int len = 0;
    for (; c >= 0 && !blank(c); c = next())
        if (len < max) dst[len++] = static_cast<char>(c);
    back(c);
    dst[len] = '\0';
    return true;
}

// Fields in file order, each with the name the sysop is told.
const char *field;

bool readfield(const char *name, bool ok) {
    if (!ok) field = name;
    return ok;
}

int mworkline;

// A value that runs on into a word with no blank ("4x" for the number of
// nodes): it is read as it always was, the rest going to the next field,
// and the sysop is told, since the next field then fails for no reason
// of its own.
bool runon(const char *name, const char *nextname, bool ok) {
    if (!ok) return false;
    int c = next();
    back(c);
    if (c >= 0 && !blank(c))
        std::fprintf(stderr,
                     "sysop.cfg line %d: %s: followed by \"%c\" with no "
                     "blank: the rest is read as the %s\n",
                     line, name, c, nextname);
    return true;
}

// The node count is the rows of the who's-on list and the highest node a
// page can go to: 1 to 8 mean that, anything else is read as ever, and said.
void checknodes() {
    if (totalnodes > 8)
        std::fprintf(stderr,
                     "sysop.cfg line %d: number of nodes: %d is more than "
                     "8: 8 are shown\n",
                     line, totalnodes);
    else if (totalnodes < 1)
        std::fprintf(stderr,
                     "sysop.cfg line %d: number of nodes: %d: no node is "
                     "shown or can be paged\n",
                     line, totalnodes);
}

bool readfields() {
    std::int32_t unused;
    // Each read runs only when the one before it succeeded.
    return readfield("BBS name", readline(systemname, 59)) &&
           readfield("sysop name", readline(sysopname, 40)) &&
           readfield("unused number", runon("unused number", "sysop level",
                                            readnumber(unused))) &&
           readfield("sysop level", runon("sysop level", "page-name choice",
                                          readshort(sysoplevel))) &&
           readfield("page-name choice",
                     runon("page-name choice", "message permission",
                           readchar(pagename))) &&
           readfield("message permission",
                     runon("message permission", "number of nodes",
                           readchar(message_allow))) &&
           readfield("number of nodes",
                     runon("number of nodes", "main work directory",
                           readshort(totalnodes))) &&
           (checknodes(), true) &&
           readfield("main work directory",
                     readword(mworkpath, 40, &mworkline)) &&
           readfield("guest registry directory", readword(grdir, 60));
}

} // namespace

int loadsysopcfg() {
    cfg = dos_open("sysop.cfg", DosMode::read_text);
    if (cfg == nullptr) {
        od_printf("Cannot open Sysop.cfg file");
        od_get_key(TRUE);
        return 1;
    }
    line = 1;
    mworkline = 0;
    bool whole = readfields();
    dos_close(cfg);
    cfg = nullptr;
    if (!whole)
        std::fprintf(stderr, "sysop.cfg line %d: %s: %s\n", failureline, field,
                     failure);

    char drive[2];
    leftstr(drive, mworkpath, 1);
    mworkdrive = static_cast<std::int16_t>(getdrivenumber(drive));
    if (mworkline > 0 && mworkdrive == 0)
        std::fprintf(stderr,
                     "sysop.cfg line %d: main work directory: %s does not "
                     "begin with a drive letter A to L\n",
                     mworkline, mworkpath);
    return 0;
}

void sysopcfg_reset() {
    cfg = nullptr;
    line = 0;
    failure = nullptr;
    failureline = 0;
    field = nullptr;
    mworkline = 0;
}
