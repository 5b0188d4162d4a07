// Drives, current directories and the case-blind path walk.
#include "fakes/dos_scratch.h"

#include <filesystem>

namespace {

// Tests how DOS paths, drives and current directories map to the host. SetUp builds small trees
// with mixed-case names on C: and D: and starts in C:\BBS. The tests then resolve or change
// directory and compare the DOS view with the real working directory, which must move together.
// DosStartup skips that tree, because its tests choose the start directory and drive variables
// before dos_reset reads them.
class DosPaths : public DosScratch {
  protected:
    std::string c, d;

    void SetUp() override {
        DosScratch::SetUp();
        d = map('D', "d");
        c = map('C', "c");
        for (auto dir : {c + "/BBS/MWORK", c + "/Doors/Velnora", d + "/Sub"})
            std::filesystem::create_directories(dir);
        put(c + "/BBS/MWORK/WHOSON.1", "");
        // Two names differing only in case let the test tell an exact match from a case-blind one.
        // The host file system must keep them apart.
        put(c + "/BBS/MWORK/NODE", "");
        put(c + "/BBS/MWORK/Node", "");
        put(c + "/BBS/SYSOP.CFG", "");
        put(d + "/ROOT.DAT", "");
        // Has to come after both map calls, because each of them resets the DOS state and with it
        // the current directory.
        ASSERT_EQ(dos_chdir("C:\\BBS"), 0);
    }
};

TEST_F(DosPaths, ResolvesDosPathsToHostPaths) {
    struct Case {
        const char *path;
        bool may_create;
        std::string want; // empty: the path must not resolve
    };
    // Relative paths start from C:\BBS, and D:sub starts from D:'s own directory, here its root.
    // Going up from the root stays there, so "..\..\..\BBS" is C:\BBS again. Permission to create
    // covers just a missing last name: NOPE\X.TXT fails because its parent does not exist.
    const Case cases[] = {
        {"MWORK\\WHOSON.1", false, c + "/BBS/MWORK/WHOSON.1"},
        {"mwork/whoson.1", false, c + "/BBS/MWORK/WHOSON.1"},
        {"\\doors\\VELNORA", false, c + "/Doors/Velnora"},
        {"c:/bbs/sysop.cfg", false, c + "/BBS/SYSOP.CFG"},
        {"D:\\root.dat", false, d + "/ROOT.DAT"},
        {"D:sub", false, d + "/Sub"},
        {".", false, c + "/BBS"},
        {"MWORK\\.\\..\\SYSOP.CFG", false, c + "/BBS/SYSOP.CFG"},
        {"..\\..\\..\\BBS", false, c + "/BBS"},
        {"\\..\\..", false, c},
        {"MWORK\\", false, c + "/BBS/MWORK"},
        // An exact match wins over a case-blind one.
        {"MWORK\\Node", false, c + "/BBS/MWORK/Node"},
        {"MWORK\\NODE", false, c + "/BBS/MWORK/NODE"},
        // New names are kept as written, only as the last component.
        {"MWORK\\Page.New", true, c + "/BBS/MWORK/Page.New"},
        {"MWORK\\Page.New", false, ""},
        {"NOPE\\X.TXT", true, ""},
        {"SYSOP.CFG\\X", true, ""},
        {"", true, ""},
        {"E:\\X", true, ""},
        {"1:\\X", true, ""},
    };
    for (const auto &k : cases) {
        std::string host = "unchanged";
        bool ok = dos_resolve(k.path, k.may_create, host);
        if (k.want.empty())
            EXPECT_FALSE(ok) << k.path << " -> " << host;
        else
            EXPECT_TRUE(ok && host == k.want)
                << k.path << " -> " << (ok ? host : "(failed)");
    }
}

TEST_F(DosPaths, ChdirKeepsDiskNamesAndTheRealWorkingDirectory) {
    ASSERT_EQ(dos_chdir("mwork"), 0);
    // The path is reported in the spelling found on disk, so "mwork" comes back as MWORK.
    EXPECT_EQ(dos_getcwd(), "C:\\BBS\\MWORK");
    EXPECT_EQ(dos_host_cwd(), c + "/BBS/MWORK");
    EXPECT_EQ(real_cwd(), c + "/BBS/MWORK");
    ASSERT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\");
    EXPECT_EQ(real_cwd(), c);
}

TEST_F(DosPaths, FailedChdirLeavesTheDirectoryAsItWas) {
    // The last entry would be valid if ".." were simply cancelled against the name before it. It
    // must fail because each component has to exist as the path is walked.
    for (const char *bad : {"", "NOPE", "SYSOP.CFG", "MWORK\\WHOSON.1", "E:\\",
                            "NOPE\\..\\MWORK"}) {
        EXPECT_EQ(dos_chdir(bad), -1) << bad;
        EXPECT_EQ(dos_getcwd(), "C:\\BBS") << bad;
        EXPECT_EQ(real_cwd(), c + "/BBS") << bad;
    }
}

TEST_F(DosPaths, EachDriveKeepsItsOwnDirectory) {
    // Changing another drive's directory leaves the current drive alone.
    ASSERT_EQ(dos_chdir("D:\\SUB"), 0);
    EXPECT_EQ(dos_getdrive(), 3);
    EXPECT_EQ(dos_getcwd(), "C:\\BBS");
    EXPECT_EQ(real_cwd(), c + "/BBS");

    ASSERT_EQ(dos_setdrive(4), 0);
    EXPECT_EQ(dos_getdrive(), 4);
    EXPECT_EQ(dos_getcwd(), "D:\\Sub");
    EXPECT_EQ(real_cwd(), d + "/Sub");

    ASSERT_EQ(dos_setdrive(3), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\BBS");
    EXPECT_EQ(real_cwd(), c + "/BBS");
}

TEST_F(DosPaths, UnmappedOrOutOfRangeDriveCannotBeSelected) {
    // 0, 27 and -3 lie outside the range 1 to 26, while 1, 5 and 26 are A:, E: and Z:, which have
    // no mapping.
    for (int drive : {0, 1, 5, 26, 27, -3}) {
        EXPECT_EQ(dos_setdrive(drive), -1) << drive;
        EXPECT_EQ(dos_getdrive(), 3) << drive;
        EXPECT_EQ(real_cwd(), c + "/BBS") << drive;
    }
}

class DosStartup : public DosScratch {};

TEST_F(DosStartup, StartsInTheWorkingDirectoryWhenItLiesOnC) {
    std::filesystem::create_directories(top + "/bbs/DOORS/Velnora");
    std::filesystem::create_directories(top + "/bbs2");
    struct Case {
        const char *drive_c; // under top; nullptr: C: left unmapped
        std::string start;
        std::string want;
    };
    // With C: unmapped its root is the host root, so the expected path is top without its leading
    // slash and with backslashes. A start in /tmp/x/bbs/DOORS would read C:\tmp\x\bbs\DOORS.
    const std::string tail = top.substr(1);
    std::string tail_dos = tail;
    for (auto &ch : tail_dos)
        if (ch == '/') ch = '\\';
    // A start outside the mapped directory falls back to the root of C:. bbs2 checks that the
    // comparison respects component boundaries, since "bbs" is a plain text prefix of it.
    const Case cases[] = {
        {"bbs", top + "/bbs/DOORS/Velnora", "C:\\DOORS\\Velnora"},
        {"bbs", top + "/bbs", "C:\\"},
        {"bbs", top, "C:\\"},
        {"bbs", top + "/bbs2", "C:\\"}, // a sibling with a longer name
        {nullptr, top + "/bbs/DOORS", "C:\\" + tail_dos + "\\bbs\\DOORS"},
    };
    for (const auto &k : cases) {
        ASSERT_EQ(chdir(k.start.c_str()), 0);
        if (k.drive_c)
            map('C', k.drive_c);
        else
            unsetenv("DOOR_DRIVE_C");
        // Must follow the chdir and the change of variable, as the start directory is worked out
        // from both at this point.
        dos_reset();
        EXPECT_EQ(dos_getdrive(), 3);
        EXPECT_EQ(dos_getcwd(), k.want) << k.start;
        EXPECT_EQ(real_cwd(), dos_host_cwd()) << k.start;
    }
}

TEST_F(DosStartup, DriveMappedToAMissingDirectoryDoesNotExist) {
    map('C', "c");
    std::string missing = top + "/gone";
    // Set by hand because map would create the directory, and its absence is what is being tested.
    setenv("DOOR_DRIVE_D", missing.c_str(), 1);
    dos_reset();
    EXPECT_EQ(dos_setdrive(4), -1);
    std::string host;
    // Permission to create does not help here, since a drive without a directory has nowhere to
    // put the new name.
    EXPECT_FALSE(dos_resolve("D:\\X", true, host));
}

} // namespace
