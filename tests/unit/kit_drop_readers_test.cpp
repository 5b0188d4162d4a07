// Each drop-file reader over files written the way hosts write them: remote
// and local callers, LF and CR LF, short and long files, and the host
// habits that change a value.
#include "fakes/kit_drop_fixtures.h"
#include "kit/dropfile/drop_formats.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each row pairs a whole file image with the fields its reader must return, and a want of just
// "none" means the reader must refuse the bytes. Rows list only the fields that their variation
// concerns, so a changed reader fails under the label of the host habit it no longer handles.
struct Case {
    const char *what;
    // Held with its own length and not as a C string, because the binary rows contain NUL bytes
    // that have to reach the reader.
    std::string bytes;
    // "-" marks a field the file did not supply, while an empty value such as "location=" marks
    // one that was supplied blank. Readers must keep the two apart.
    Want want;
};

// Taking the reader as a std::function lets the plain one-argument readers and the Dorinfo lambda,
// which binds a node number, go through the same loop.
void run(const std::vector<Case> &cases,
         const std::function<std::optional<DropInfo>(std::string_view)> &read) {
    for (const Case &c : cases) {
        std::string bad = mismatches(read(c.bytes), c.want);
        // An EXPECT lets the remaining rows run after a failure, and the message joins the row's
        // label to the text of what differed.
        EXPECT_TRUE(bad.empty()) << c.what << ":" << bad;
    }
}

TEST(DropReaders, DoorSys) {
    const Lines r = doorsys_remote();
    // Ports count from 0, as the COM3 row with port=2 shows, so port=1 here is COM2. The system
    // stays "-" because this format yields no board name.
    const Want remote{"name=John Q Public",
                      "alias=Jqp",
                      "location=Springfield, IL",
                      "security=50",
                      "minutes=47",
                      "display=ansi",
                      "length=24",
                      "sysop=Mara Quill",
                      "node=2",
                      "port=1",
                      "baud=38400",
                      "system=-"};
    run(
        {
            {"remote, CR LF", text(r), remote},
            {"remote, LF", text(r, "\n"), remote},
            {"CR CR LF and an extra empty line",
             text(with(r, {{53, ""}}), "\r\r\n"), remote},
            {"mixed line ends",
             text(first(r, 20), "\n") + text(Lines(r.begin() + 20, r.end())),
             remote},
            {"Ctrl-Z after the last line", text(r) + "\x1a", remote},
            {"local: COM0",
             text(with(r, {{1, "COM0:"}, {2, "0"}})),
             {"baud=0", "port=0"}},
            {"COM0 with the host's rate kept",
             text(with(r, {{1, "COM0:"}})),
             {"baud=0", "port=0"}},
            {"no colon after the port",
             text(with(r, {{1, "COM3"}})),
             {"port=2", "baud=38400"}},
            {"the 31-line layout",
             text(first(r, 31)),
             {"name=John Q Public", "minutes=47", "alias=-", "sysop=-"}},
            {"31 lines padded with empty ones",
             text(with(first(r, 31), {{52, ""}})),
             {"alias=-", "sysop=-"}},
            {"cut after the time lines",
             text(first(r, 19)),
             {"minutes=47", "display=plain", "length=0"}},
            {"minutes missing: from the seconds",
             text(with(r, {{19, ""}, {18, "2880"}})),
             {"minutes=48"}},
            {"unlimited time",
             text(with(r, {{19, "999999999999999999999"}})),
             {"minutes=32767"}},
            {"negative time", text(with(r, {{19, "-5"}})), {"minutes=0"}},
            {"numbers with trailing text",
             text(with(r, {{2, "38400 BAUD"}, {4, " 3 "}})),
             {"baud=38400", "node=3"}},
            {"NG", text(with(r, {{20, "NG"}})), {"display=plain"}},
            {"7E", text(with(r, {{20, "7E"}})), {"display=plain"}},
            {"RIP", text(with(r, {{20, "RIP"}})), {"display=ansi", "rip=yes"}},
            {"empty", "", {"none"}},
            {"binary", std::string("COM1:\n\0\0\x01", 9), {"none"}},
            {"no port line", text(with(r, {{1, "38400"}})), {"none"}},
            {"no name", text(with(r, {{10, "  "}})), {"none"}},
            {"no time", text(with(r, {{18, "x"}, {19, ""}})), {"none"}},
        },
        read_doorsys);
}

TEST(DropReaders, Dorinfo) {
    const Lines r = dorinfo_remote();
    // The format has no node line, so the node is handed in beside the bytes and has to come back
    // as node=3.
    auto read = [](std::string_view b) { return read_dorinfo(b, 3); };
    run(
        {
            {"remote",
             text(r),
             {"name=JOHN Q PUBLIC", "location=SPRINGFIELD, IL", "security=50",
              "minutes=47", "display=ansi", "system=QUORVALE STATION",
              "sysop=MARA QUILL", "node=3", "port=1", "baud=38400", "alias=-"}},
            {"LF, 12 lines",
             text(first(r, 12), "\n"),
             {"name=JOHN Q PUBLIC", "minutes=47", "baud=38400"}},
            {"local: COM0 and 0 BPS",
             text(with(r, {{4, "COM0"}, {5, "0 BAUD,N,8,1"}})),
             {"baud=0", "port=0"}},
            {"local: port kept, 0 BPS",
             text(with(r, {{5, "0 BAUD,N,8,1"}})),
             {"baud=0", "port=0"}},
            {"error-free and bare rates",
             text(with(r, {{5, "38400 BAUD-R,N,8,1"}})),
             {"baud=38400"}},
            {"bare rate", text(with(r, {{5, "57600"}})), {"baud=57600"}},
            {"one-word name", text(with(r, {{8, ""}})), {"name=JOHN"}},
            {"whole sysop name on line 2",
             text(with(r, {{2, "Mara Quill"}, {3, ""}})),
             {"sysop=Mara Quill"}},
            {"graphics 0", text(with(r, {{10, "0"}})), {"display=plain"}},
            {"graphics 2 is read as ANSI",
             text(with(r, {{10, "2"}})),
             {"display=ansi"}},
            {"graphics 3 is RIP", text(with(r, {{10, "3"}})), {"rip=yes"}},
            {"unlimited", text(with(r, {{12, "65535"}})), {"minutes=32767"}},
            {"cut before the time", text(first(r, 11)), {"none"}},
            {"not COM", text(with(r, {{4, "38400"}})), {"none"}},
        },
        read);
}

TEST(DropReaders, Chain) {
    const Lines r = chain_remote();
    run(
        {
            {"remote",
             text(r),
             {"name=JOHN Q PUBLIC", "alias=JQP", "location=-", "security=50",
              "minutes=47", "display=ansi", "length=24",
              "system=Quorvale Station", "sysop=Mara Quill", "port=1",
              "baud=38400", "node=0"}},
            {"LF but line 20 CR LF",
             text(first(r, 19), "\n") + "38400\r\n" +
                 text(Lines(r.begin() + 20, r.end()), "\n"),
             {"minutes=47", "baud=38400"}},
            {"local: line 15 is 0, KB for the rate",
             text(with(r, {{15, "0"}, {20, "KB"}})),
             {"baud=0", "port=0", "minutes=47"}},
            {"30 lines", text(first(r, 30)), {"minutes=47", "port=1"}},
            {"seconds round down", text(with(r, {{16, "119"}})), {"minutes=1"}},
            {"seconds beyond 16 bits",
             text(with(r, {{16, "99999999.00"}})),
             {"minutes=32767"}},
            {"no ANSI", text(with(r, {{14, "0"}})), {"display=plain"}},
            {"no real name: the alias",
             text(with(r, {{3, ""}})),
             {"name=JQP", "alias=JQP"}},
            {"no user number", text(with(r, {{1, "JQP"}})), {"none"}},
            {"no seconds", text(first(r, 15)), {"none"}},
        },
        read_chain);
}

TEST(DropReaders, Sfdoors) {
    const Lines r = sfdoors_remote();
    run(
        {
            {"remote",
             text(r),
             {"name=JOHN Q PUBLIC", "alias=-", "security=50", "minutes=47",
              "display=ansi", "node=2", "port=1", "baud=38400",
              "location=Springfield, IL"}},
            {"LF, 24 lines",
             text(first(r, 24), "\n"),
             {"minutes=47", "node=2", "location=-"}},
            {"local: 0 BPS, port 0",
             text(with(r, {{5, "0"}, {6, "0"}})),
             {"baud=0", "port=0"}},
            {"an extra line 33", text(with(r, {{33, "60"}})), {"minutes=47"}},
            {"ANSI FALSE", text(with(r, {{10, "FALSE"}})), {"display=plain"}},
            {"no time", text(first(r, 6)), {"none"}},
        },
        read_sfdoors);
}

TEST(DropReaders, Callinfo) {
    const Lines r = callinfo_remote();
    run(
        {
            {"remote",
             text(r),
             {"name=JOHN Q PUBLIC", "location=Springfield, IL", "security=50",
              "minutes=47", "display=ansi", "length=24", "node=2", "port=1",
              "baud=38400", "alias=-"}},
            {"CR LF with LF lines 17-29",
             text(first(r, 16)) +
                 text(Lines(r.begin() + 16, r.begin() + 29), "\n") +
                 text(Lines(r.begin() + 29, r.end())),
             {"minutes=47", "port=1", "baud=38400"}},
            {"local: line 28",
             text(with(r, {{28, "LOCAL"}, {2, "5"}})),
             {"baud=0", "port=0"}},
            {"31 lines, speed code 5 is local",
             text(with(first(r, 31), {{2, "5"}, {28, ""}})),
             {"baud=0"}},
            {"bare port number, no rate line",
             text(with(first(r, 29), {{29, "3"}, {2, "3"}})),
             {"port=2", "baud=9600"}},
            {"a single blank for the city",
             text(with(r, {{3, " "}})),
             {"location="}},
            {"MONO", text(with(r, {{6, "MONO"}})), {"display=plain"}},
            {"no time", text(first(r, 4)), {"none"}},
        },
        read_callinfo);
}

TEST(DropReaders, Door32) {
    const Lines r = door32_remote();
    run(
        {
            {"telnet",
             text(r),
             {"comm=2", "handle=7", "baud=38400", "name=John Q Public",
              "alias=Jqp", "security=50", "minutes=47", "display=ansi",
              "node=2", "port=0"}},
            {"standard input and output, LF",
             text(with(r, {{1, "0"}, {2, "-1"}}), "\n"),
             {"comm=0", "handle=-1", "baud=38400"}},
            {"local at 0 BPS, an extra empty line",
             text(with(r, {{1, "0"}, {2, "0"}, {3, "0"}, {12, ""}})),
             {"comm=0", "handle=0", "baud=0"}},
            {"AVATAR", text(with(r, {{10, "2"}})), {"display=avatar"}},
            {"ASCII", text(with(r, {{10, "0"}})), {"display=plain"}},
            {"RIP", text(with(r, {{10, "3"}})), {"display=ansi", "rip=yes"}},
            {"seconds from WWIV",
             text(with(r, {{4, "WWIV 5.9.0"}, {9, "2820"}})),
             {"minutes=47"}},
            {"seconds from an older WWIV",
             text(with(r, {{4, "WWIV 4.30"}, {9, "1800"}})),
             {"minutes=30"}},
            // ENiGMA writes the board's name on line 4: minutes.
            {"a board named wwiv",
             text(with(r, {{4, "wwiv"}, {9, "30"}})),
             {"minutes=30"}},
            {"a board named WWIV Classic",
             text(with(r, {{4, "WWIV Classic"}, {9, "30"}})),
             {"minutes=30"}},
            {"a board named WWIVnet Hub",
             text(with(r, {{4, "WWIVnet Hub 2"}, {9, "30"}})),
             {"minutes=30"}},
            {"a board named WWIV alone",
             text(with(r, {{4, "WWIV"}, {9, "30"}})),
             {"minutes=30"}},
            {"no node line", text(first(r, 10)), {"node=0", "minutes=47"}},
            {"a node above 32767",
             text(with(r, {{11, "40000"}})),
             {"node=40000"}},
            {"comm type out of range", text(with(r, {{1, "7"}})), {"none"}},
            // Kept as given: cut to 32 bits it would be descriptor 7.
            {"a handle past 32 bits",
             text(with(r, {{2, "4294967303"}})),
             {"handle=4294967303"}},
            {"no handle", text(with(r, {{2, ""}})), {"none"}},
            {"binary", std::string("2\n7\0", 4), {"none"}},
        },
        read_door32);
}

// EXITINFO.BBS built field by field at the offsets of each layout.
struct Record {
    // Starts as all zeros at its final size. The size must not change afterwards, because the
    // reader tells the two layouts apart by length.
    std::string b;
    explicit Record(std::size_t size) : b(size, '\0') {}
    // Writes a length byte and then the characters, overwriting in place so that later offsets do
    // not shift. The text must fit before the end of the record, or replace() would lengthen it.
    // An empty string only zeroes the length and leaves the old characters behind it.
    Record &pascal(std::size_t at, const std::string &s) {
        b[at] = static_cast<char>(s.size());
        b.replace(at + 1, s.size(), s);
        return *this;
    }
    // Keeps the low eight bits of v. The index is not checked, so it must lie inside the record.
    Record &byte(std::size_t at, unsigned v) {
        b[at] = static_cast<char>(v);
        return *this;
    }
    // Stores the low byte first: 38400 is 0x9600, written as 00 then 96. Values go up to 65535,
    // the most two bytes hold.
    Record &word(std::size_t at, unsigned v) {
        return byte(at, v & 0xff).byte(at + 1, v >> 8);
    }
};

// The word at 721 is time already used, and the expected 47 minutes equal the word at 1293 as it
// stands: the reader must not take the 13 off again.
Record remoteaccess() {
    Record r(2363);
    r.word(0, 38400)
        .pascal(241, "John Q Public")
        .pascal(277, "Springfield, IL")
        .pascal(507, "Jqp")
        .byte(675, 0x02 | 0x04 | 0x08)
        .word(691, 50)
        .word(721, 13)
        .word(723, 24)
        .word(1293, 47);
    return r;
}

// The 60 at offset 435 is the level's limit, which is all this record can say about the time.
// Offsets 644, 648 and 701 lie past the end of the older 644-byte form, so cutting the record
// there removes them but keeps the name and the limit.
Record quickbbs() {
    Record r(903);
    r.word(0, 38400)
        .pascal(241, "JOHN Q PUBLIC")
        .pascal(277, "Springfield, IL")
        .byte(360, 0x08)
        .word(373, 50)
        .word(389, 24)
        .word(435, 60)
        .byte(644, 1)
        .word(648, 24)
        .byte(701, 1);
    return r;
}

TEST(DropReaders, Exitinfo) {
    // 115200 does not fit in 16 bits, so RemoteAccess stores 11520 and the reader must scale it
    // back. Either AVATAR flag, at 676 or at 2275, is enough by itself. A name length of 200 would
    // run past the location at 277, only 36 bytes on, and is refused; so is a record of the right
    // size whose name length is 0.
    run(
        {
            {"RemoteAccess, remote",
             remoteaccess().b,
             {"name=John Q Public", "alias=Jqp", "location=Springfield, IL",
              "security=50", "minutes=47", "display=ansi", "clear=1",
              "length=24", "baud=38400", "node=0"}},
            {"RemoteAccess, local", remoteaccess().word(0, 0).b, {"baud=0"}},
            {"RemoteAccess's 115200",
             remoteaccess().word(0, 11520).b,
             {"baud=115200"}},
            {"RemoteAccess AVATAR",
             remoteaccess().byte(676, 0x02).b,
             {"display=avatar"}},
            {"RemoteAccess DoesAVT",
             remoteaccess().byte(2275, 1).b,
             {"display=avatar"}},
            {"RemoteAccess no ANSI, no clearing",
             remoteaccess().byte(675, 0).b,
             {"display=plain", "clear=0"}},
            {"an unlimited Word",
             remoteaccess().word(1293, 65535).b,
             {"minutes=32767"}},
            {"QuickBBS",
             quickbbs().b,
             {"name=JOHN Q PUBLIC", "alias=-", "security=50", "minutes=60",
              "display=ansi", "clear=1", "length=24", "baud=38400"}},
            {"QuickBBS plain, no clearing",
             quickbbs().byte(360, 0).byte(644, 0).byte(701, 0).b,
             {"display=plain", "clear=0"}},
            {"older 644-byte QuickBBS record",
             quickbbs().b.substr(0, 644),
             {"name=JOHN Q PUBLIC", "minutes=60"}},
            {"a size of neither layout", quickbbs().b + "x", {"none"}},
            {"name longer than its field",
             remoteaccess().byte(241, 200).b,
             {"none"}},
            {"no name", remoteaccess().pascal(241, "").b, {"none"}},
            {"zeros", std::string(2363, '\0'), {"none"}},
        },
        read_exitinfo);
}

} // namespace
