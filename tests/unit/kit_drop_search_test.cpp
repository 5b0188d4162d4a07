// Finding the drop file: the order of places and names, names in any case,
// files that are not drop files, and what reaches od_control.
#include "dos/slot.h"
#include "fakes/dos_scratch.h"
#include "fakes/kit_drop_fixtures.h"
#include "kit/dropfile/drop_file.h"
#include "kit/dropfile/drop_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace {

// Gives each kind a short text so that a mismatch prints as a readable word. The default catches
// kinds these tests do not expect, which then fail as "other".
const char *kind_name(ODDropKind k) {
    switch (k) {
    case ODDropKind::door32:
        return "door32";
    case ODDropKind::exitinfo:
        return "exitinfo";
    case ODDropKind::dorinfo:
        return "dorinfo";
    case ODDropKind::chain:
        return "chain";
    case ODDropKind::sfdoors:
        return "sfdoors";
    case ODDropKind::doorsys:
        return "doorsys";
    case ODDropKind::callinfo:
        return "callinfo";
    case ODDropKind::bbsdev:
        return "bbsdev";
    default:
        return "other";
    }
}

// Case does not matter, but the whole name does: a missing node character, a wrong extension or a
// shortened one gives no kind. Node 10 has several spellings, with DORINFO0, DORINFOA and the
// two-digit style all in use among hosts.
TEST(DropNames, KindAndNodeFromTheName) {
    struct {
        const char *name;
        const char *kind;
        int node;
    } cases[] = {
        {"door32.sys", "door32", 0},      {"Door.Sys", "doorsys", 0},
        {"DORINFO1.DEF", "dorinfo", 1},   {"dorinfo7.def", "dorinfo", 7},
        {"DORINFOA.DEF", "dorinfo", 10},  {"DORINFOf.DEF", "dorinfo", 15},
        {"DORINFO0.DEF", "dorinfo", 10},  {"DORINFOG.DEF", "dorinfo", 17},
        {"DORINFO12.DEF", "dorinfo", 12}, {"DORINFO.DEF", "none", 0},
        {"DORINFO5.TXT", "none", 0},      {"DOOR.SY", "none", 0},
        {"EXITINFO.BBS", "exitinfo", 0},
    };
    for (const auto &c : cases) {
        // The kind is empty for an unknown name, so the node is compared only when there is one to
        // dereference.
        auto k = drop_name_kind(c.name);
        EXPECT_STREQ(k ? kind_name(k->kind) : "none", c.kind) << c.name;
        if (k) {
            EXPECT_EQ(k->node, c.node) << c.name;
        }
    }
    using V = std::vector<std::string>;
    // With the node unknown, only DORINFO1.DEF is tried.
    EXPECT_EQ(dorinfo_names(0), V{"DORINFO1.DEF"});
    // The node's own file comes first and DORINFO1.DEF stays as the last resort. The extra
    // parentheses stop the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(dorinfo_names(3), (V{"DORINFO3.DEF", "DORINFO1.DEF"}));
    EXPECT_EQ(dorinfo_names(10), (V{"DORINFO10.DEF", "DORINFOA.DEF",
                                    "DORINFO0.DEF", "DORINFO1.DEF"}));
    EXPECT_EQ(dorinfo_names(17),
              (V{"DORINFO17.DEF", "DORINFOG.DEF", "DORINFO1.DEF"}));
}

class DropSearch : public DosScratch {
  protected:
    std::string c; // drive C:, current
    void SetUp() override {
        DosScratch::SetUp();
        c = map('C', "c");
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        for (const char *v : {"RA", "QUICK", "PCB", "BBS"})
            unsetenv(v);
        // od_control is one global shared by the tests, and values left from an earlier one, such
        // as a node or a handle, would take precedence over what the file says.
        std::memset(&od_control, 0, sizeof od_control);
    }
    // Variables set by a test belong to the whole process, so they are removed here as well as
    // before each test.
    void TearDown() override {
        for (const char *v : {"RA", "QUICK", "PCB", "BBS"})
            unsetenv(v);
        DosScratch::TearDown();
    }
    // Runs the search and flattens the result to "kind file name", or "none". The middle part is
    // the name as it is spelled on disk, so a test can see that DOOR.SYS matched a file called
    // door.sys. The last part tells which of several similar files was read.
    std::string found(const std::string &info_path = "", int node = 0) {
        auto f = drop_search(info_path, node);
        if (!f) return "none";
        return std::string(kind_name(f->kind)) + " " +
               f->path.substr(f->path.rfind('/') + 1) + " " + f->info.name;
    }
    static std::string doorsys(const char *name) {
        return text(with(doorsys_remote(), {{10, name}}));
    }
    // A local caller with no deadline; `ansi` on line 8.
    static std::string bbsdev(const char *alias, const char *ansi = "Y") {
        return text({"1.0", "local", "", alias, "42", "80", "24", ansi, "N", "",
                     "", "IBM437", "en-US", "Host 1.0", "Quorvale", "", "30",
                     "1", "N"});
    }
};

TEST_F(DropSearch, OrderOfNamesInOnePlace) {
    struct {
        std::vector<std::pair<const char *, std::string>> files;
        const char *want;
    } cases[] = {
        {{{"DORINFO1.DEF", text(dorinfo_remote())},
          {"door32.sys", text(door32_remote())}},
         "door32 door32.sys John Q Public"},
        {{{"CALLINFO.BBS", text(callinfo_remote())},
          {"door.sys", doorsys("Low Case")},
          {"SFDOORS.DAT", text(sfdoors_remote())}},
         "sfdoors SFDOORS.DAT JOHN Q PUBLIC"},
        {{{"DOOR.SYS", doorsys("Next One")}, {"DOOR32.SYS", ""}},
         "doorsys DOOR.SYS Next One"},
        {{{"DOOR.SYS", doorsys("After Garbage")},
          {"EXITINFO.BBS", std::string(2363, '\xff')}},
         "doorsys DOOR.SYS After Garbage"},
        {{{"CALLINFO.BBS", text(callinfo_remote())}},
         "callinfo CALLINFO.BBS JOHN Q PUBLIC"},
        {{{"door32.sys", text(door32_remote())}, {"bbsdev.drp", bbsdev("Ada")}},
         "bbsdev bbsdev.drp Ada"},
        // A broken one is not passed over for the file beside it.
        {{{"door32.sys", text(door32_remote())},
          {"BBSDEV.DRP", bbsdev("Ada", "y")}},
         "none"},
        {{}, "none"},
    };
    for (const auto &cs : cases) {
        // Files carry their on-disk spelling in the row, so the mix of upper and lower case is
        // part of what is tested.
        for (const auto &[name, bytes] : cs.files)
            put(c + "/" + name, bytes);
        EXPECT_EQ(found(), cs.want);
        // Each row needs an empty directory: a leftover file of higher rank would win the rows
        // after it.
        for (const auto &[name, bytes] : cs.files)
            std::filesystem::remove(c + "/" + name);
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. The
// search has to check that a candidate is a regular file before opening it, or this test would
// hang instead of failing.
TEST_F(DropSearch, NotAFileIsPassedOver) {
    std::filesystem::create_directory(c + "/DOOR32.SYS");
    ASSERT_EQ(mkfifo((c + "/EXITINFO.BBS").c_str(), 0644), 0);
    put(c + "/DOOR.SYS", doorsys("Behind A Fifo"));
    EXPECT_EQ(found(), "doorsys DOOR.SYS Behind A Fifo");
}

// Places are added from the weakest to the strongest, so each new one has to displace the answer
// before it: BBS, then RA, then the current directory, then a path given by the board.
TEST_F(DropSearch, PlacesInOrder) {
    put(top + "/outside/DOOR.SYS", doorsys("Outside Map"));
    put(c + "/NODE2/door.sys", doorsys("Node Two"));
    put(c + "/RA/DOOR.SYS", doorsys("From Ra"));
    put(c + "/BBS/DOOR.SYS", doorsys("From Bbs"));
    // The contents are a valid DOOR.SYS, so only the name can be the reason for passing it over.
    put(c + "/NODE2/MY.DRP", doorsys("Odd Name"));
    put(c + "/NODE2/DORINFO1.DEF", text(dorinfo_remote()));

    // Every file so far is in a subdirectory or outside the map, and no variable points to one.
    EXPECT_EQ(found(), "none");
    setenv("BBS", "C:\\BBS", 1);
    EXPECT_EQ(found(), "doorsys DOOR.SYS From Bbs");
    // There is no drive letter and the case differs from the directory RA, so the value has to be
    // resolved as a DOS path on the current drive.
    setenv("RA", "\\ra", 1);
    EXPECT_EQ(found(), "doorsys DOOR.SYS From Ra");
    put(c + "/DOOR.SYS", doorsys("Current Dir"));
    EXPECT_EQ(found(), "doorsys DOOR.SYS Current Dir");
    // NODE2 also holds a door.sys, but within a directory the usual rank applies and DORINFO1.DEF
    // wins. The next check names the file itself, and then that file is read although a
    // higher-ranking one lies beside it.
    EXPECT_EQ(found("c:\\node2"), "dorinfo DORINFO1.DEF JOHN Q PUBLIC");
    EXPECT_EQ(found("C:\\NODE2\\DOOR.SYS"), "doorsys door.sys Node Two");
    // A host path outside the drive map works too, and in the check after it the file name still
    // matches in any case.
    EXPECT_EQ(found(top + "/outside"), "doorsys DOOR.SYS Outside Map");
    EXPECT_EQ(found(top + "/outside/door.sys"), "doorsys DOOR.SYS Outside Map");
    // A name that is no drop file's, or a place that is not there: the
    // search goes on.
    EXPECT_EQ(found("C:\\NODE2\\MY.DRP"), "doorsys DOOR.SYS Current Dir");
    EXPECT_EQ(found("C:\\NOWHERE"), "doorsys DOOR.SYS Current Dir");
}

// A file in a directory the board names, as the search takes a place: a
// DOS directory through the drive map, else a host directory outside it.
TEST_F(DropSearch, FileInANamedDirectory) {
    put(c + "/NODE2/Caller.Dat", "dos");
    put(top + "/outside/node2/CALLER.DAT", "host");
    put(top + "/outside/node2/plain", "file");
    struct {
        std::string dir;
        const char *name;
        std::string want; // host path, or "" for none
    } cases[] = {
        {"C:\\NODE2", "CALLER.DAT", c + "/NODE2/Caller.Dat"},
        {"\\node2\\", "caller.dat", c + "/NODE2/Caller.Dat"},
        {top + "/outside/node2", "caller.dat",
         top + "/outside/node2/CALLER.DAT"},
        {top + "/outside/node2/", "Caller.Dat",
         top + "/outside/node2/CALLER.DAT"},
        {top + "/outside/node2", "MISSING.DAT", ""},
        {top + "/outside/node2/plain", "CALLER.DAT", ""}, // not a directory
        {top + "/outside/none", "CALLER.DAT", ""},
        {"C:\\NOWHERE", "CALLER.DAT", ""},
        {"", "CALLER.DAT", ""},
    };
    for (const auto &cs : cases) {
        // The caller's spelling is never returned: the result is a host path with the name as it
        // stands on disk. A trailing separator makes no difference, and an empty directory name
        // finds nothing.
        auto path = drop_find_in_directory(cs.dir, cs.name);
        // value_or("") turns "not found" into the empty string that the table uses for it.
        EXPECT_EQ(path.value_or(""), cs.want) << cs.dir << " " << cs.name;
    }
}

// Host paths are long: the drop-file place the kit holds is searched whole,
// so node 10's directory is never node 1's with a character lost.
TEST_F(DropSearch, LongHostPathsWhole) {
    for (std::size_t length : {60u, 61u, 300u}) {
        // Components of at most 100 characters: Linux's limit is 255.
        std::string base = top;
        // Pads the path until adding "/node10", seven characters, gives exactly the wanted length.
        // From a 20-character top and a length of 300 there are 273 to add: steps of 101, 101 and
        // 71 bring the base to 293, and 293 + 7 = 300.
        while (base.size() + 7 < length) {
            std::size_t n =
                std::min<std::size_t>(length - base.size() - 7, 101);
            base += "/" + std::string(n - 1, 'b');
        }
        // Losing the last character of ".../node10" leaves ".../node1", which exists and holds a
        // valid file, so a cut path would show up as "Node One" and not as a failed search.
        put(base + "/node1/DOOR.SYS", doorsys("Node One"));
        put(base + "/node10/DOOR.SYS", doorsys("Node Ten"));
        // Guards the padding: a scratch path already too long for the shortest length would make
        // the test prove nothing.
        ASSERT_EQ((base + "/node10").size(), length);
        for (const std::string &place :
             {base + "/node10", base + "/node10/DOOR.SYS"}) {
            // The path goes through the kit's own slot and not straight to the search, because
            // that slot is where a character could be lost.
            copy_slot(od_control.info_path, sizeof od_control.info_path,
                      place.data(), place.size());
            EXPECT_EQ(found(od_control.info_path), "doorsys DOOR.SYS Node Ten")
                << place;
        }
        std::filesystem::remove_all(base);
    }
}

TEST_F(DropSearch, TheNodesOwnDorinfo) {
    put(c + "/DORINFO1.DEF", text(with(dorinfo_remote(), {{7, "ONE"}})));
    put(c + "/dorinfo3.def", text(with(dorinfo_remote(), {{7, "THREE"}})));
    put(c + "/DORINFOB.DEF", text(with(dorinfo_remote(), {{7, "ELEVEN"}})));
    EXPECT_EQ(found("", 0), "dorinfo DORINFO1.DEF ONE Q PUBLIC");
    EXPECT_EQ(found("", 3), "dorinfo dorinfo3.def THREE Q PUBLIC");
    EXPECT_EQ(found("", 11), "dorinfo DORINFOB.DEF ELEVEN Q PUBLIC");
    // Node 4 has no file of its own, so the search falls back to DORINFO1.DEF.
    EXPECT_EQ(found("", 4), "dorinfo DORINFO1.DEF ONE Q PUBLIC");
    EXPECT_EQ(drop_search("", 3)->info.node, 3);
}

TEST_F(DropSearch, QuickbbsExitinfoTakesTheTimeFromDorinfo) {
    std::string rec(903, '\0');
    // The name is a length byte followed by its text; the 4 counts the trailing blank of "Mia ".
    rec[241] = 4;
    rec.replace(242, 4, "Mia ");
    rec[435] = 60; // the level's limit
    put(c + "/EXITINFO.BBS", rec);
    // With no DORINFO file beside it, the record's own limit is the only time there is.
    EXPECT_EQ(drop_search("", 0)->info.minutes_left, 60);
    put(c + "/DORINFO1.DEF", text(dorinfo_remote()));
    auto f = drop_search("", 0);
    // The result must exist before it is dereferenced below. EXITINFO.BBS still supplies the kind,
    // and only the time changes, from 60 to the 47 in DORINFO1.DEF.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, ODDropKind::exitinfo);
    EXPECT_EQ(f->info.minutes_left, 47);
}

TEST_F(DropSearch, WhatReachesTheKit) {
    // Longer than the fields they end up in, so the checks below show each one cut: names to 35
    // characters, the location to 25 and the sysop to 39.
    const std::string long_name(50, 'N'), long_place(40, 'L'),
        long_board(60, 'B');
    put(c + "/DOOR.SYS", text(with(doorsys_remote(), {{10, long_name},
                                                      {11, long_place},
                                                      {35, long_board},
                                                      {36, long_name}})));
    // The file says node 2, but a node that is already set must win over it.
    od_control.node = 5; // TASK, the configuration file or NODE said
    // DOOR.SYS supplies no board name, and a missing value must not blank out what is already
    // there.
    std::strcpy(od_control.system_name, "Kept");
    ASSERT_TRUE(drop_file_read());
    EXPECT_EQ(od_control.user_name, long_name.substr(0, 35));
    EXPECT_EQ(od_control.user_handle, long_name.substr(0, 35));
    EXPECT_EQ(od_control.user_location, long_place.substr(0, 25));
    EXPECT_EQ(od_control.sysop_name, long_board.substr(0, 39));
    EXPECT_STREQ(od_control.system_name, "Kept");
    EXPECT_EQ(od_control.node, 5);
    EXPECT_EQ(od_control.user_timelimit, 47);
    EXPECT_EQ(od_control.baud, 38400);
    EXPECT_EQ(od_control.port, 1);
    EXPECT_EQ(od_control.drop_kind, ODDropKind::doorsys);
    // Only a format that carries a handle may set this flag.
    EXPECT_FALSE(od_control.handle_given);

    // od_control is not cleared between the reads, so the node goes back to 0 to let the file's
    // value through this time.
    od_control.node = 0;
    std::filesystem::remove(c + "/DOOR.SYS");
    put(c + "/DOOR32.SYS", text(with(door32_remote(), {{1, "0"}, {2, "-1"}})));
    ASSERT_TRUE(drop_file_read());
    EXPECT_EQ(od_control.node, 2);
    EXPECT_EQ(od_control.comm_type, 0);
    EXPECT_EQ(od_control.handle, -1);
    // A handle of -1 still counts as given, which is why a separate flag exists. It came from the
    // file and not from an option, so it is not forced.
    EXPECT_TRUE(od_control.handle_given);
    EXPECT_FALSE(od_control.handle_forced);
    EXPECT_EQ(od_control.user_display, ODDisplay::ansi);
    EXPECT_EQ(od_control.drop_kind, ODDropKind::door32);

    // A HANDLE option's descriptor stays over line 2, and is the line over
    // comm type 0 (WWIV's socket mode writes its socket there all the same).
    od_control.handle = 6;
    od_control.handle_given = true;
    // The file's 9 differs from the option's 6, so the checks show which of the two was kept.
    put(c + "/DOOR32.SYS", text(with(door32_remote(), {{1, "0"}, {2, "9"}})));
    ASSERT_TRUE(drop_file_read());
    EXPECT_EQ(od_control.comm_type, 0);
    EXPECT_EQ(od_control.handle, 6);
    EXPECT_TRUE(od_control.handle_forced);
}

} // namespace
