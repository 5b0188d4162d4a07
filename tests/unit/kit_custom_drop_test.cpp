// The custom drop file as door.cfg describes it: opening and its reset,
// the line types, name-casing, the time forms and the limits.
#include "kit/config/config_file.h"
#include "kit/config/config_start.h"
#include "kit/config/config_values.h"
#include "kit/config/custom_drop.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Runs configuration text through config_read_text with a file search that looks in memory, then
// checks what the custom drop file leaves in an ODControl. read() stores the caller's text in this
// map under CALLER.DAT and passes find as the search; lines() writes the matching configuration.
// find has no parameter for test data, so the map and the last directory searched are globals, and
// each read() replaces the map before parsing.
std::map<std::string, std::string> files;
std::string searched_dir;

// The name must match the map's key exactly, letter case included. The directory is recorded
// before the lookup, so a failed search leaves its trace too, while bytes stays as the caller had
// it.
bool find(const char *name, const char *drop_dir, std::string &bytes) {
    searched_dir = drop_dir;
    auto it = files.find(name);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
}

struct Read {
    ODControl ctl{};
    ConfigHeld held;
    CustomDrop drop;
};

Read read(const std::string &cfg, const std::string &caller = "",
          ODControl start = {}) {
    files = {{"CALLER.DAT", caller}};
    Read r;
    r.ctl = start;
    ConfigSource source;
    source.find_custom = find;
    config_read_text(cfg, source, r.ctl, r.held, r.drop);
    return r;
}

// The nth type given here takes the nth line of the file. CustomFileName has to come first, since
// a CustomFileLine before it reads nothing.
std::string lines(std::initializer_list<const char *> types) {
    std::string cfg = "CustomFileName CALLER.DAT\n";
    for (const char *t : types)
        cfg += std::string("CustomFileLine ") + t + "\n";
    return cfg;
}

TEST(CustomDrop, CallerDatExample) {
    Read r = read(lines({"UserName", "Ignore", "MinutesLeft"}),
                  "JOHN SMITH\r\nx\r\n1:30\r\n");
    EXPECT_EQ(r.ctl.drop_kind, ODDropKind::custom);
    EXPECT_STREQ(r.ctl.user_name, "John Smith");
    EXPECT_EQ(r.ctl.user_timelimit, 90);
}

TEST(CustomDrop, OpeningResetsTheCallerInformation) {
    ODControl start{};
    config_copy(start.user_name, sizeof start.user_name, "From Cmdline");
    config_copy(start.user_location, sizeof start.user_location, "Somewhere");
    start.user_security = 50;
    start.user_timelimit = 99;
    start.user_screen_length = 50;
    // The file has fewer lines than the configuration describes.
    Read r = read(lines({"Ignore", "Security", "UserName"}), "x\n", start);
    // The one line, x, goes to Ignore, so Security and UserName find nothing left to read and the
    // values set at opening stand.
    EXPECT_STREQ(r.ctl.user_name, "Unknown User");
    EXPECT_STREQ(r.ctl.user_location, "Unknown Location");
    EXPECT_EQ(r.ctl.user_security, 1);
    EXPECT_EQ(r.ctl.user_timelimit, 0);
    EXPECT_EQ(r.ctl.user_display, ODDisplay::ansi);
    EXPECT_TRUE(r.ctl.user_page_pausing);
    EXPECT_EQ(r.ctl.user_screen_length, 23);
    EXPECT_TRUE(r.ctl.user_screen_clearing);
    EXPECT_FALSE(r.ctl.user_rip);
    EXPECT_EQ(r.ctl.page_duration, 15);
}

// Seconds are cut to whole minutes: 1:30:59 is 3600 + 1800 + 59 = 5459 seconds, which gives 90,
// and 59 seconds give 0. On a minutes line a colon, point or comma parts hours from minutes, so
// 2,05 is 120 + 5. Too large a time stops at 32767.
TEST(CustomDrop, TimeForms) {
    struct {
        const char *type, *line;
        int minutes;
    } cases[] = {
        {"SecondsLeft", "5400", 90},    {"SecondsLeft", "1:30:59", 90},
        {"SecondsLeft", "90:59", 90},   {"SecondsLeft", "59", 0},
        {"MinutesLeft", "45", 45},      {"MinutesLeft", "1.15", 75},
        {"MinutesLeft", "  2,05", 125}, {"MinutesLeft", "none", 0},
        {"HoursLeft", "2", 120},        {"HoursLeft", "9999999", 32767},
    };
    for (auto &c : cases) {
        Read r = read(lines({c.type}), std::string(c.line) + "\n");
        EXPECT_EQ(r.ctl.user_timelimit, c.minutes) << c.type << " " << c.line;
    }
    // The time lines add up.
    Read sum = read(lines({"HoursLeft", "MinutesLeft", "SecondsLeft"}),
                    "1\n10\n120\n");
    // 60 + 10 + 2. The sum starts from the 0 that opening the file puts in the time limit.
    EXPECT_EQ(sum.ctl.user_timelimit, 72);
}

// A letter at the start or after a space, tab, hyphen, point or comma becomes a capital and the
// rest small; an apostrophe does not start a new word.
TEST(CustomDrop, NameCasing) {
    struct {
        const char *in, *out;
    } cases[] = {
        {"JOHN SMITH-JONES", "John Smith-Jones"},
        {"o'brien", "O'brien"},
        {"mary-ann st.john,jr\tthe third", "Mary-Ann St.John,Jr\tThe Third"},
        {"  leading", "  Leading"},
        {"", ""},
    };
    for (auto &c : cases)
        EXPECT_EQ(name_case(c.in), c.out) << c.in;
}

TEST(CustomDrop, NameLimits) {
    std::string forty(40, 'A');
    Read user = read(lines({"UserName", "Alias", "City", "SystemName"}),
                     forty + "\n" + forty + "\n" + forty + "\n" + forty + "\n");
    // Forty letters are cut to 34 for the name, 35 for the alias, 25 for the city and 39 for the
    // system name, which also keeps its capitals.
    EXPECT_EQ(std::string(user.ctl.user_name), "A" + std::string(33, 'a'));
    EXPECT_EQ(std::string(user.ctl.user_handle), "A" + std::string(34, 'a'));
    EXPECT_EQ(std::string(user.ctl.user_location), "A" + std::string(24, 'a'));
    EXPECT_EQ(std::string(user.ctl.system_name), std::string(39, 'A'));

    Read ann = read(lines({"UserFirstName", "UserLastName"}), "ANN\nLEE\n");
    EXPECT_STREQ(ann.ctl.user_name, "Ann Lee");
    Read cut = read(lines({"UserFirstName", "UserLastName"}),
                    std::string(30, 'B') + "\nMACDONALD\n");
    // 30 letters, the space and 4 more make 35, one more than a single UserName line can give.
    EXPECT_EQ(std::string(cut.ctl.user_name),
              "B" + std::string(29, 'b') + " Macd");
    Read sysop = read(lines({"SysopFirstName", "SysopLastName"}),
                      std::string(36, 'C') + "\nQUILLFEATHER\n");
    EXPECT_EQ(std::string(sysop.ctl.sysop_name),
              "C" + std::string(35, 'c') + " Qu");
    Read sysop_long = read(lines({"SysopName"}), std::string(45, 'D') + "\n");
    EXPECT_EQ(std::string(sysop_long.ctl.sysop_name).size(), 38u);
}

TEST(CustomDrop, LineTypes) {
    Read r = read(lines({"ComPort", "ModemBPS", "Security", "ScreenLength",
                         "PagePausing", "ScreenClearing", "RIP", "Node",
                         "NoSuchWord", "ansi", "AVATAR"}),
                  "2\n115200\n255\n50\nno\nN\nYes\n4\n77\nfalse\ntrue\n");
    // ComPort counts from 1 and is stored from 0; FossilPort below is stored as given.
    EXPECT_EQ(r.ctl.port, 1);
    EXPECT_EQ(r.ctl.baud, 115200);
    EXPECT_EQ(r.ctl.user_security, 255);
    EXPECT_EQ(r.ctl.user_screen_length, 50);
    EXPECT_FALSE(r.ctl.user_page_pausing);
    EXPECT_FALSE(r.ctl.user_screen_clearing);
    EXPECT_TRUE(r.ctl.user_rip);
    EXPECT_EQ(r.ctl.node, 4);
    // The unknown NoSuchWord still uses up its line, 77. If it did not, the two types after it
    // would read one line early and AVATAR would get false.
    EXPECT_EQ(r.ctl.user_display, ODDisplay::avatar);

    Read plain = read(lines({"ANSI"}), "0\n");
    EXPECT_EQ(plain.ctl.user_display, ODDisplay::plain);
    Read fossil = read(lines({"FossilPort"}), "2\n");
    EXPECT_EQ(fossil.ctl.port, 2);
    ODControl remote{};
    remote.baud = 38400;
    Read local = read(lines({"LocalMode"}), "Y\n", remote);
    EXPECT_EQ(local.ctl.baud, 0);
    Read still = read(lines({"LocalMode"}), "no\n", remote);
    EXPECT_EQ(still.ctl.baud, 38400);
}

TEST(CustomDrop, ComPortZeroIsALocalCall) {
    Read r = read(lines({"ComPort", "ModemBPS"}), "0\n2400\n");
    EXPECT_EQ(r.ctl.port, -1);
    // custom_drop_start works on the global od_control, so the test swaps its own in and puts the
    // old one back. The checks between are EXPECT, which carry on after a failure; an ASSERT would
    // return before the restore.
    ODControl saved = od_control;
    od_control = r.ctl;
    custom_drop_start();
    EXPECT_EQ(od_control.baud, 0);
    EXPECT_EQ(od_control.user_timelimit, 30); // no time line given
    od_control = saved;
}

TEST(CustomDrop, LongLinesKeep254AndSkipTheRest) {
    Read r = read(lines({"SystemName", "Security"}),
                  std::string(300, 'z') + "\n12\n");
    EXPECT_EQ(std::string(r.ctl.system_name), std::string(39, 'z'));
    // The 46 characters past the first 254 are dropped with their line. Were they taken as a line
    // of their own, Security would read them instead of 12.
    EXPECT_EQ(r.ctl.user_security, 12);
    // Ctrl-Z ends the file; lines past its end do nothing.
    Read z = read(lines({"Security", "Node"}), "20\n\x1a"
                                               "5\n");
    EXPECT_EQ(z.ctl.user_security, 20);
    EXPECT_EQ(z.ctl.node, 0);
    // A last line without its line end still counts.
    Read last = read(lines({"Ignore", "Security"}), "x\n33");
    EXPECT_EQ(last.ctl.user_security, 33);
}

TEST(CustomDrop, WhenTheFileIsOpened) {
    // Lines before CustomFileName read nothing.
    Read before =
        read("CustomFileLine Security\n" + lines({"UserName"}), "EVE ADAMS\n");
    EXPECT_STREQ(before.ctl.user_name, "Eve Adams");
    EXPECT_EQ(before.ctl.user_security, 1);
    // LocalMode first: the file is not opened.
    Read local_first = read("LocalMode\n" + lines({"UserName"}), "EVE ADAMS\n");
    EXPECT_EQ(local_first.ctl.drop_kind, ODDropKind::none);
    // An empty name, not Unknown User, shows that the reset did not run either.
    EXPECT_STREQ(local_first.ctl.user_name, "");
    EXPECT_TRUE(local_first.ctl.force_local);
    // LocalMode after: the file is read, and the call is still local.
    Read local_after = read(lines({"UserName"}) + "LocalMode\n", "EVE ADAMS\n");
    EXPECT_EQ(local_after.ctl.drop_kind, ODDropKind::custom);
    EXPECT_STREQ(local_after.ctl.user_name, "Eve Adams");
    EXPECT_TRUE(local_after.ctl.force_local);
    // A second CustomFileName while one is open changes nothing: the next
    // line of the first file is read.
    Read twice =
        read(lines({"UserName"}) + lines({"Security"}), "EVE ADAMS\n44\n");
    // Opening again would have reset the name to Unknown User and given EVE ADAMS to Security.
    EXPECT_STREQ(twice.ctl.user_name, "Eve Adams");
    EXPECT_EQ(twice.ctl.user_security, 44);
    // Not found: nothing happens.
    Read missing = read("CustomFileName NOSUCH.DAT\nCustomFileLine UserName\n");
    EXPECT_EQ(missing.ctl.drop_kind, ODDropKind::none);
    EXPECT_STREQ(missing.ctl.user_name, "");
    // The search gets the drop-file directory as set at that point.
    read("BBSDir C:\\BBS\\NODE2\nCustomFileName CALLER.DAT\n", "");
    EXPECT_EQ(searched_dir, "C:\\BBS\\NODE2");
}

} // namespace
