// hosttree: lays out the node data of a board the door runs beside, with
// callers on several nodes doing different things, for trying the door
// and for its tests.
//
//   hosttree synchronet DIR   DIR/ctrl/node.dab, node.exb; DIR/data/user/
//                             name.dat, DIR/data/msgs/
//   hosttree wwiv DIR         DIR/data/instance.dat, names.lst;
//                             DIR/e/<N>/scratch/
//   hosttree talisman DIR     DIR/temp/<N>/node.use
//   hosttree mystic DIR       DIR/data/chat<N>.dat
//
// Eight nodes each. The door reads them with VELNORA_HOST and
// VELNORA_HOST_DIR (or SBBSCTRL and SBBSDATA) as docs/hosts.md says.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Low byte first, so 5003 (0x138B) is stored as 8B 13; bits above the sixteenth are dropped. The
// buffer is never grown here: the caller must have sized it to hold both at and at + 1.
void put_u16(Bytes &b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v & 0xff);
    b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
}
// The same byte order over four bytes: shifts of 0, 8, 16 and 24, each cut to its lowest byte by
// the cast.
void put_u32(Bytes &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}
// Copies the characters alone, with no terminator and no padding, so the rest of the field keeps
// whatever the buffer was filled with beforehand. The text must fit, as nothing is checked.
void put_string(Bytes &b, std::size_t at, std::string_view s) {
    std::memcpy(b.data() + at, s.data(), s.size());
}
// A length byte, then the text, so a field takes one byte more than its characters: "Ann Archer"
// at 1 puts 10 in byte 1 and the letters in bytes 2 to 11.
void put_pascal(Bytes &b, std::size_t at, std::string_view s) {
    b[at] = static_cast<unsigned char>(s.size());
    put_string(b, at + 1, s);
}

bool write_file(const fs::path &path, const Bytes &b) {
    std::error_code ec;
    // The error code is not looked at: without its directory the file fails to open, and the check
    // after the close reports that.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()),
              static_cast<std::streamsize>(b.size()));
    // Closed before the test because buffered bytes may only reach the disk here. The stream keeps
    // its failed state, so the one test covers the open, the write and the close.
    out.close();
    if (!out) {
        std::fprintf(stderr, "hosttree: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_text(const fs::path &path, std::string_view s) {
    return write_file(path, Bytes(s.begin(), s.end()));
}

bool make_dir(const fs::path &path) {
    std::error_code ec;
    // A directory that is already there sets no error, so a tree can be laid out over an earlier
    // one.
    fs::create_directories(path, ec);
    if (ec) {
        std::fprintf(stderr, "hosttree: cannot make %s\n", path.c_str());
        return false;
    }
    return true;
}

// Synchronet node.dab: status, action, user, misc per node.
int synchronet(const fs::path &dir) {
    enum { WFC = 0, INUSE = 3, QUIET = 4 };
    enum { MAIN = 0, PMSG = 6, XTRN = 8, DLNG = 11, MCHT = 17, CUSTOM = 25 };
    // These are bits of one 16-bit field and may be combined, unlike the status and action values,
    // of which a node has one each.
    enum { ANON = 1, POFF = 1 << 4, EXT = 1 << 12 };
    // aux: for XTRN the program's index + 1 (0 is the programs' menu).
    const struct {
        unsigned status, action, user, misc, aux;
    } nodes[8] = {
        {WFC, MAIN, 0, 0, 0},      {INUSE, PMSG, 1, 0, 0},
        {INUSE, XTRN, 2, 0, 5},    {INUSE, MAIN, 3, ANON, 0},
        {QUIET, MAIN, 4, 0, 0},    {INUSE, CUSTOM, 5, EXT, 0},
        {INUSE, DLNG, 6, POFF, 0}, {INUSE, MCHT, 7, 0, 0},
    };
    // User numbers count from 1 in this order: user 1 is the record at offset 0, user 2 the one at
    // 27. The idle node's user 0 names nobody.
    const char *const names[] = {"Ann Archer", "Bob Byte", "Cy Cipher",
                                 "Dee Quiet",  "Eve Echo", "Finn Files",
                                 "Gil Group"};
    // Zero-filled, so the bytes of a 15-byte node record not set below (1 and 11 to 14) stay 0.
    Bytes dab(8 * 15, 0), exb(8 * 128, 0);
    for (std::size_t n = 0; n < 8; ++n) {
        std::size_t at = n * 15;
        dab[at] = static_cast<unsigned char>(nodes[n].status);
        dab[at + 2] = static_cast<unsigned char>(nodes[n].action);
        put_u16(dab, at + 3, nodes[n].user);
        put_u16(dab, at + 5, 0xffff); // telnet
        put_u16(dab, at + 7, nodes[n].misc);
        put_u16(dab, at + 9, nodes[n].aux);
    }
    // Index 5 is the sixth node, the one with EXT set and the CUSTOM action; its text starts at
    // byte 640. The two tables must be changed together.
    put_string(exb, 5 * 128, "playing in the arcade");
    // Each record is 25 bytes of name, then CR and LF. The 0x03 fill has to come first, since it
    // is what pads the shorter names.
    Bytes users(std::size(names) * 27, 0x03);
    for (std::size_t u = 0; u < std::size(names); ++u) {
        put_string(users, u * 27, names[u]);
        users[u * 27 + 25] = '\r';
        users[u * 27 + 26] = '\n';
    }
    return write_file(dir / "ctrl" / "node.dab", dab) &&
                   write_file(dir / "ctrl" / "node.exb", exb) &&
                   write_file(dir / "data" / "user" / "name.dat", users) &&
                   make_dir(dir / "data" / "msgs")
               ? 0
               : 1;
}

// WWIV instance.dat (record 0 unused) and names.lst.
int wwiv(const fs::path &dir) {
    enum { ONLINE = 1, MSGAVAIL = 2, INVIS = 4 };
    const struct {
        unsigned flags, loc, user;
    } inst[8] = {
        {0, 65535, 0},
        {ONLINE | MSGAVAIL, 39, 1},
        {ONLINE | MSGAVAIL, 5, 2},
        {ONLINE | MSGAVAIL | INVIS, 3, 3},
        {ONLINE, 4, 4},
        {ONLINE | MSGAVAIL, 5003, 5},
        {ONLINE | MSGAVAIL, 3, 6},
        {0, 0, 0},
    };
    // Nine records for eight instances: instance n sits at n * 100, while its row in the table
    // above is n - 1.
    Bytes dat(9 * 100, 0);
    for (std::size_t n = 1; n <= 8; ++n) {
        std::size_t at = n * 100;
        put_u16(dat, at, static_cast<unsigned>(n));
        put_u16(dat, at + 2, inst[n - 1].user);
        put_u16(dat, at + 4, inst[n - 1].flags);
        put_u16(dat, at + 6, inst[n - 1].loc);
        put_u32(dat, at + 10, 1766500000u);
    }
    // Sorted by name, as the host keeps it.
    const struct {
        const char *name;
        unsigned user;
    } names[] = {
        {"ANN ARCHER", 1}, {"BOB BYTE", 2},   {"CY CIPHER", 3}, {"DEE DOWN", 4},
        {"EVE ECHO", 5},   {"FINN FILES", 6}, {"SYSOP", 7},
    };
    // 31 bytes of name and a 16-bit user number; the zero fill ends the name. Nothing sorts the
    // rows, so a new one must be put in its place by hand.
    Bytes lst(std::size(names) * 33, 0);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        put_string(lst, i * 33, names[i].name);
        put_u16(lst, i * 33 + 31, names[i].user);
    }
    bool ok = write_file(dir / "data" / "instance.dat", dat) &&
              write_file(dir / "data" / "names.lst", lst);
    // Every instance gets its directory, those not online too. The first failure ends the loop.
    for (int n = 1; ok && n <= 8; ++n)
        ok = make_dir(dir / "e" / std::to_string(n) / "scratch");
    return ok ? 0 : 1;
}

// Talisman temp/<N>/node.use: name, then activity.
int talisman(const fs::path &dir) {
    // Entry 0 is node 1. A null entry gets its directory but no node.use written.
    const char *const uses[8] = {
        nullptr,
        "Ann Archer\nPosting a message\n",
        "Bob Byte\nIn door: Legend of the Red Dragon\n",
        "Cy Cipher\nMain Menu\n",
        nullptr,
        "Eve Echo\nReading the bulletins\n",
        "Finn Files\nFile areas\n",
        nullptr,
    };
    bool ok = true;
    for (int n = 1; ok && n <= 8; ++n) {
        fs::path node = dir / "temp" / std::to_string(n);
        ok = make_dir(node);
        if (ok && uses[n - 1]) ok = write_text(node / "node.use", uses[n - 1]);
    }
    return ok ? 0 : 1;
}

// Mystic data/chat<N>.dat.
int mystic(const fs::path &dir) {
    const struct {
        bool active;
        const char *name, *action;
        bool invisible, available;
    } nodes[8] = {
        {false, "", "", false, false},
        {true, "Ann Archer", "Writing a message", false, true},
        {true, "Bob Byte", "Running a door", false, true},
        {true, "Cy Cipher", "Main menu", true, true},
        {true, "Dee Down", "Reading messages", false, false},
        {false, "", "", false, false},
        {false, "", "", false, false},
        {false, "", "", false, false},
    };
    bool ok = make_dir(dir / "data");
    for (int n = 1; ok && n <= 8; ++n) {
        const auto &c = nodes[n - 1];
        // A node that is not active gets no file at all, rather than a record with its first byte
        // 0.
        if (!c.active) continue;
        // Each string may run up to the next field: 30 characters from byte 2, 40 from 33, 32 from
        // 74, 6 from 107. "TELNET" fills the last exactly, ending at byte 112, just before the two
        // flags.
        Bytes rec(117, 0);
        rec[0] = 1;
        put_pascal(rec, 1, c.name);
        put_pascal(rec, 32, c.action);
        put_pascal(rec, 73, "Somewhere");
        put_pascal(rec, 106, "TELNET");
        rec[113] = c.invisible;
        rec[114] = c.available;
        ok = write_file(dir / "data" / ("chat" + std::to_string(n) + ".dat"),
                        rec);
    }
    return ok ? 0 : 1;
}

void usage() {
    std::fprintf(stderr, "usage: hosttree synchronet|wwiv|talisman|mystic "
                         "DIR\n");
}

} // namespace

int main(int argc, char **argv) {
    // Wrong arguments end with 2, a failed write or directory with 1, so a script can tell them
    // apart.
    if (argc != 3) {
        usage();
        return 2;
    }
    // As a string_view, == compares the text and not the pointers. The match is exact, case
    // included.
    std::string_view kind = argv[1];
    fs::path dir = argv[2];
    if (kind == "synchronet") return synchronet(dir);
    if (kind == "wwiv") return wwiv(dir);
    if (kind == "talisman") return talisman(dir);
    if (kind == "mystic") return mystic(dir);
    usage();
    return 2;
}
