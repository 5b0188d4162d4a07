// BBSDEV.DRP as hosts write it, and every way a file breaks the format:
// each is refused with the line and what is wrong, never read around.
#include "fakes/kit_drop_fixtures.h"
#include "kit/dropfile/drop_formats.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// 2026-08-29T19:50:00Z: ten minutes before the sample's deadline.
constexpr double now = 1788033000.0;

// A telnet caller on socket 7, as ENiGMA writes the file.
Lines bbsdev_socket() {
    // The position in this list is the line number in the file, counted from 1, and the tests
    // below replace lines by that number: 11 is the deadline, 17 the access level, 18 the node.
    // Inserting or dropping an entry shifts every case after it. In the alias, `\xbc` ends where
    // it should only because `r` is no hex digit; a letter from a to f there would be taken into
    // the escape.
    return {"1.0",
            "socket",
            "7",
            "J\xc3\xbcrgen",
            "f3a1c2d4-0b9e-4c47-9b1e-2f8d5a6b7c80",
            "132",
            "50",
            "Y",
            "N",
            "1.332",
            "2026-08-29T20:00:00Z",
            "UTF-8",
            "de-DE",
            "ENiGMA\xc2\xbd BBS 0.3.0",
            "Quorvale Station",
            "Mara Quill",
            "30",
            "3",
            "N"};
}

// Expects the bytes to be accepted. The checks are EXPECTs, so a refused file doesn't stop the
// test: the caller gets a default DropInfo instead of reading an empty optional, and its own
// checks may then fail as well.
DropInfo read_ok(const std::string &bytes) {
    std::string error;
    // The time is passed in, so deadlines are measured from the fixed `now` and the results don't
    // depend on the day the test runs.
    auto info = read_bbsdev(bytes, now, error);
    EXPECT_TRUE(info) << error;
    // The string starts empty, so this holds a successful read to leaving no message behind.
    EXPECT_EQ(error, "");
    return info.value_or(DropInfo{});
}

// The counterpart of read_ok: expects a refusal and hands back its message for the caller to
// compare. If the bytes are read after all, the failure shows them, since the table of broken
// files has no names for its cases.
std::string error_of(const std::string &bytes) {
    std::string error;
    auto info = read_bbsdev(bytes, now, error);
    EXPECT_FALSE(info) << "read: " << bytes;
    return error;
}

TEST(DropBbsdev, ReadsEveryFieldTheKitUses) {
    DropInfo info = read_ok(text(bbsdev_socket()));
    EXPECT_EQ(info.comm_type, 2);
    EXPECT_EQ(info.handle, 7);
    EXPECT_TRUE(info.handle_given);
    // The two UTF-8 bytes C3 BC must come out as the single byte 81, so the name is converted, not
    // copied.
    EXPECT_EQ(info.name, "J\x81rgen"); // CP437 ü
    EXPECT_EQ(info.alias.value_or(""), "J\x81rgen");
    EXPECT_EQ(info.screen_width, 132);
    EXPECT_EQ(info.screen_length, 50);
    EXPECT_EQ(info.display, ODDisplay::ansi);
    EXPECT_FALSE(info.rip);
    // From 19:50:00 to 20:00:00 is 600 seconds, which gives the 10 minutes on the next line.
    EXPECT_EQ(info.deadline.value_or(0), now + 600);
    EXPECT_EQ(info.minutes_left, 10);
    EXPECT_EQ(info.charset, ODCharset::utf8);
    EXPECT_EQ(info.system_name.value_or(""), "Quorvale Station");
    EXPECT_EQ(info.sysop_name.value_or(""), "Mara Quill");
    EXPECT_EQ(info.security.value_or(-1), 30);
    EXPECT_EQ(info.node, 3);
    EXPECT_EQ(info.baud, 0);
}

// Each case changes the sample and checks only the fields that change touches; read_ok has already
// checked that the file is accepted. A host's odd but legal value belongs here, a refused one in
// the next test.
TEST(DropBbsdev, ValuesAsHostsWriteThem) {
    const Lines s = bbsdev_socket();
    struct Case {
        const char *what;
        std::string bytes;
        std::function<void(const DropInfo &)> check;
    };
    const Case cases[] =
        {
            {"LF alone", text(s, "\n"),
             [](const DropInfo &i) { EXPECT_EQ(i.node, 3); }},
            {"no line end after the last line",
             text(s).substr(0, text(s).size() - 2),
             [](const DropInfo &i) { EXPECT_EQ(i.node, 3); }},
            {"a newer minor version's lines are passed over",
             text(with(s, {{1, "1.7"}, {20, "extra"}, {21, "more"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.node, 3); }},
            {"socket 0 is descriptor 0", text(with(s, {{3, "0"}})),
             [](const DropInfo &i) {
                 EXPECT_EQ(i.handle, 0);
                 // 0 is a valid descriptor, so the number alone can't tell "given as 0" from "not
                 // given"; this flag does, and stdio below leaves it false.
                 EXPECT_TRUE(i.handle_given);
             }},
            {"stdio", text(with(s, {{2, "stdio"}, {3, ""}})),
             [](const DropInfo &i) {
                 EXPECT_EQ(i.comm_type, 0);
                 EXPECT_FALSE(i.handle_given);
             }},
            {"local", text(with(s, {{2, "local"}, {3, ""}})),
             [](const DropInfo &i) { EXPECT_EQ(i.comm_type, -1); }},
            {"no deadline: the kit's largest time", text(with(s, {{11, ""}})),
             [](const DropInfo &i) {
                 EXPECT_FALSE(i.deadline);
                 EXPECT_EQ(i.minutes_left, 32767);
             }},
            {"a JavaScript deadline with milliseconds",
             text(with(s, {{11, "2026-08-29T19:55:30.500Z"}})),
             [](const DropInfo &i) {
                 // 19:55:30.5 is 5 minutes and 30.5 seconds after `now`. A half is exact in a
                 // double, so plain equality works; a fraction such as .1 might not compare equal.
                 EXPECT_EQ(i.deadline.value_or(0), now + 330.5);
                 // 330.5 / 60 is about 5.5, rounded up to 6.
                 EXPECT_EQ(i.minutes_left, 6); // a started minute counts
             }},
            {"a deadline years ahead",
             text(with(s, {{11, "2099-12-31T23:59:59Z"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.minutes_left, 32767); }},
            {"IBM437, plain text, RIP",
             text(with(s, {{12, "IBM437"}, {8, "N"}, {9, "Y"}})),
             [](const DropInfo &i) {
                 EXPECT_EQ(i.charset, ODCharset::cp437);
                 EXPECT_EQ(i.display, ODDisplay::plain);
                 EXPECT_TRUE(i.rip);
             }},
            {"charset names are case-blind, aliases too",
             text(with(s, {{12, "cp437"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.charset, ODCharset::cp437); }},
            {"sysop", text(with(s, {{17, "sysop"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.security.value_or(0), 255); }},
            {"cosysop", text(with(s, {{17, "cosysop"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.security.value_or(0), 254); }},
            {"a huge level and node stay in range",
             text(with(s, {{17, "99999999999999999999"}, {18, "99999999999"}})),
             [](const DropInfo &i) {
                 // The level has twenty digits, more than 64 bits can hold, so the number must be
                 // limited while it is read and not wrapped. Too large a level or node is cut to
                 // its maximum, while too large a socket descriptor is refused, as the next test
                 // shows.
                 EXPECT_EQ(i.security.value_or(0), 32767);
                 // The node's limit is higher than the level's: 40000 in the next case would not
                 // fit a signed 16-bit number and still has to come back unchanged.
                 EXPECT_EQ(i.node, 65535);
             }},
            {"a node past 32767 keeps its number",
             text(with(s, {{18, "40000"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.node, 40000); }},
            {"the last node", text(with(s, {{18, "65535"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.node, 65535); }},
            {"no sysop name", text(with(s, {{16, ""}})),
             [](const DropInfo &i) { EXPECT_FALSE(i.sysop_name); }},
            {"a NUL in the alias is a blank, not its end",
             text(with(s, {{4, std::string("Ann\0Lee", 7)}})),
             [](const DropInfo &i) { EXPECT_EQ(i.name, "Ann Lee"); }},
            {"a character CP437 lacks",
             text(with(s, {{4, "Zo\xc3\xab \xe2\x82\xac"}})),
             [](const DropInfo &i) { EXPECT_EQ(i.name, "Zo\x89 ?"); }},
            {"tall screens are kept as the kit's most rows",
             text(with(s, {{6, "65535"}, {7, "65535"}})),
             [](const DropInfo &i) {
                 // Both lines allow up to 65535, but only the width keeps it; the length is cut to
                 // 255 without refusing the file.
                 EXPECT_EQ(i.screen_width, 65535);
                 EXPECT_EQ(i.screen_length, 255);
             }},
            {"RFC 3339's lower-case t and z",
             text(with(s, {{11, "2026-08-29t20:00:00z"}})),
             [](const DropInfo &i) {
                 // The same moment as the sample's deadline, so the same 600 seconds are expected.
                 EXPECT_EQ(i.deadline.value_or(0), now + 600);
             }},
            {"a leap day", text(with(s, {{11, "2028-02-29T00:00:00Z"}})),
             [](const DropInfo &i) {
                 // 29 February 2028 is day 21243 counted from 1 January 1970, and 21243 * 86400 =
                 // 1835395200. A calendar that missed the leap day would refuse the date or land
                 // on another day.
                 EXPECT_EQ(i.deadline.value_or(0), 1835395200.0);
             }},
        };
    for (const Case &c : cases) {
        // The checks of all cases fail from shared helpers or lambdas; the trace adds the case's
        // name to each failure.
        SCOPED_TRACE(c.what);
        c.check(read_ok(c.bytes));
    }
}

// The cases also fix which rule speaks first: version 2.0 in a file cut to 3 lines is reported as
// a version, not as missing lines. Communications types, Y and N, and sysop are matched by exact
// case, unlike charset names. A known type the door can't use gets another message than an unknown
// one. A deadline equal to `now` has already passed, and 22:00:00+02:00 is refused although it is
// the sample's own moment, because only UTC written with Z is taken.
TEST(DropBbsdev, EveryBrokenRuleIsNamedWithItsLine) {
    const Lines s = bbsdev_socket();
    const std::string t = text(s);
    struct Case {
        std::string bytes;
        // The start of the expected message, not all of it. Several cases stop after the line
        // number and the field or the quoted value, so wording after that point can change without
        // breaking them.
        const char *error;
    } cases[] = {
        {"", "line 1: missing: the file is empty"},
        {"\xef\xbb\xbf" + t, "line 1: the file starts with a byte-order mark"},
        {text(with(s, {{4, "J\xfcrgen"}})), "line 4: bytes that are not UTF-8"},
        {text(with(s, {{4, "J\xc3"}})), "line 4: bytes that are not UTF-8"},
        {text(with(s, {{4, "\xc0\xaf"}})), "line 4: bytes that are not UTF-8"},
        {text(with(s, {{4, "\xed\xa0\x80"}})),
         "line 4: bytes that are not UTF-8"},
        {text(with(s, {{5, "a\rb"}})), "line 5: a carriage return without"},
        {text(s, "\r"), "line 1: a carriage return without"},
        {text(s, "\r\r\n"), "line 1: a carriage return without"},
        {text(first(s, 12)),
         "line 13: missing: the file ends after line 12 of 19"},
        {text(first(s, 18)),
         "line 19: missing: the file ends after line 18 of 19"},
        {text(with(s, {{1, "2.0"}})),
         "line 1: format version \"2.0\" is newer than"},
        {text(first(with(s, {{1, "2.0"}}), 3)),
         "line 1: format version \"2.0\" is newer"},
        {text(with(s, {{1, "0.9"}})),
         "line 1: format version \"0.9\" is not the version 1"},
        {text(with(s, {{1, "1"}})),
         "line 1: format version \"1\" is not MAJOR.MINOR"},
        {text(with(s, {{1, "v1.0"}})),
         "line 1: format version \"v1.0\" is not MAJOR.MINOR"},
        {text(with(s, {{2, ""}})), "line 2: no communications type"},
        {text(with(s, {{2, "telnet"}})),
         "line 2: unknown communications type \"telnet\""},
        {text(with(s, {{2, "Socket"}})),
         "line 2: unknown communications type \"Socket\""},
        {text(with(s, {{2, "serial"}, {3, "COM1"}})),
         "line 2: communications type \"serial\": this door has no path for "
         "it"},
        {text(with(s, {{2, "fossil"}})),
         "line 2: communications type \"fossil\": this door"},
        {text(with(s, {{2, "winserial"}})),
         "line 2: communications type \"winserial\""},
        {text(with(s, {{2, "uart"}})), "line 2: communications type \"uart\""},
        {text(with(s, {{2, "stdio"}})),
         "line 3: the parameter \"7\" given, but stdio takes none"},
        {text(with(s, {{2, "local"}, {3, "0"}})),
         "line 3: the parameter \"0\" given, but local"},
        {text(with(s, {{3, ""}})), "line 3: no socket descriptor"},
        {text(with(s, {{3, "-1"}})),
         "line 3: socket descriptor \"-1\" is not a number"},
        {text(with(s, {{3, "3x"}})),
         "line 3: socket descriptor \"3x\" is not a number"},
        {text(with(s, {{3, "99999999999"}})),
         "line 3: socket descriptor \"99999999999\""},
        {text(with(s, {{4, ""}})), "line 4: no user alias"},
        {text(with(s, {{4, "   "}})), "line 4: no user alias"},
        {text(with(s, {{5, ""}})), "line 5: no unique user key"},
        {text(with(s, {{6, "0"}})),
         "line 6: screen width \"0\" is not a number from 1 to 65535"},
        {text(with(s, {{6, "65536"}})), "line 6: screen width \"65536\""},
        {text(with(s, {{6, ""}})), "line 6: screen width \"\""},
        {text(with(s, {{7, "0"}})), "line 7: screen height \"0\""},
        {text(with(s, {{8, "y"}})), "line 8: ANSI \"y\" is neither Y nor N"},
        {text(with(s, {{8, "Yes"}})),
         "line 8: ANSI \"Yes\" is neither Y nor N"},
        {text(with(s, {{9, ""}})), "line 9: RIP \"\" is neither Y nor N"},
        {text(with(s, {{11, "2026-08-29T22:00:00+02:00"}})),
         "line 11: logoff deadline \"2026-08-29T22:00:00+02:00\" is not a UTC "
         "time"},
        {text(with(s, {{11, "2026-08-29 20:00:00Z"}})),
         "line 11: logoff deadline"},
        {text(with(s, {{11, "2026-08-29T20:00:00"}})),
         "line 11: logoff deadline"},
        {text(with(s, {{11, "2026-02-30T20:00:00Z"}})),
         "line 11: logoff deadline"},
        {text(with(s, {{11, "2026-08-29T24:00:00Z"}})),
         "line 11: logoff deadline"},
        {text(with(s, {{11, "2026-08-29T20:00:00.Z"}})),
         "line 11: logoff deadline"},
        {text(with(s, {{11, "2026-08-29T19:50:00Z"}})),
         "line 11: logoff deadline \"2026-08-29T19:50:00Z\" has passed: the "
         "file may be left from an earlier call"},
        {text(with(s, {{11, "2026-08-29T19:00:00.999Z"}})),
         "line 11: logoff deadline \"2026-08-29T19:00:00.999Z\" has passed"},
        {text(with(s, {{11, "2026-08-29t19:00:00z"}})),
         "line 11: logoff deadline \"2026-08-29t19:00:00z\" has passed"},
        {text(with(s, {{11, "2026-08-29x20:00:00Z"}})),
         "line 11: logoff deadline \"2026-08-29x20:00:00Z\" is not a UTC"},
        {text(with(s, {{12, ""}})), "line 12: no character encoding"},
        {text(with(s, {{12, "ISO-8859-1"}})),
         "line 12: character encoding \"ISO-8859-1\": this door sends UTF-8 or "
         "IBM437 only"},
        {text(with(s, {{15, ""}})), "line 15: no BBS name"},
        {text(with(s, {{17, "admin"}})),
         "line 17: access level \"admin\" is neither a number nor sysop or "
         "cosysop"},
        {text(with(s, {{17, "Sysop"}})), "line 17: access level \"Sysop\""},
        {text(with(s, {{17, ""}})), "line 17: access level \"\""},
        {text(with(s, {{18, "-1"}})),
         "line 18: node \"-1\" is not a number of 0 or more"},
        {text(with(s, {{19, "n"}})),
         "line 19: operator display \"n\" is neither Y nor N"},
    };
    for (const Case &c : cases) {
        std::string error = error_of(c.bytes);
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test. A message that has the text further in, or an empty one, gives npos and
        // fails.
        EXPECT_EQ(error.rfind(c.error, 0), 0u)
            << "want: " << c.error << "\ngot:  " << error;
    }
}

} // namespace
