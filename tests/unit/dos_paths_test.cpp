// Drives, current directories and the case-blind path walk.
#include "dos/host.h"
#include "fakes/dos_scratch.h"

#include <filesystem>

namespace {

// Sets up two mapped drives with names in mixed case and starts each test in C:\BBS. The tests
// compare up to three views of one state: the DOS path, its host path and the real working
// directory of the process. All three must move together on success and stay together on failure.
class DosPaths : public DosScratch {
  protected:
    std::string c, d;

    void SetUp() override {
        DosScratch::SetUp();
        d = map('D', "d");
        c = map('C', "c");
        // create_directories also makes the parents, so C:'s BBS exists before SYSOP.CFG is put
        // into it.
        for (auto dir : {c + "/BBS/MWORK", c + "/Doors/Velnora", d + "/Sub"})
            std::filesystem::create_directories(dir);
        put(c + "/BBS/MWORK/WHOSON.1", "");
        // NODE and Node differ only in case, so the host file system must tell case apart;
        // otherwise both calls name one file and the exact-match rows below cannot hold.
        put(c + "/BBS/MWORK/NODE", "");
        put(c + "/BBS/MWORK/Node", "");
        put(c + "/BBS/SYSOP.CFG", "");
        put(d + "/ROOT.DAT", "");
        // Relative paths in the tests count from here. A failed assertion in SetUp keeps the test
        // body from running with another start directory.
        ASSERT_EQ(dos_chdir("C:\\BBS"), 0);
    }
};

TEST_F(DosPaths, ResolvesDosPathsToHostPaths) {
    struct Case {
        const char *path;
        // Lets the last component be missing, and only that one: with true, MWORK\Page.New
        // resolves, but NOPE\X.TXT fails because NOPE is missing too, and SYSOP.CFG\X fails
        // because a file cannot hold X.
        bool may_create;
        std::string want; // empty: the path must not resolve
    };
    // No row changes directory, so each one counts from C:\BBS. In ..\..\..\BBS the first step
    // reaches the root, the next two stay there, and BBS leads back to where it began. D:sub
    // counts from D:'s own directory, which is still its root.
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
        // No row wants this text, so a call that reports success without setting host fails the
        // comparison.
        std::string host = "unchanged";
        bool ok = dos_resolve(k.path, k.may_create, host);
        if (k.want.empty())
            EXPECT_FALSE(ok) << k.path << " -> " << host;
        else
            EXPECT_TRUE(ok && host == k.want)
                << k.path << " -> " << (ok ? host : "(failed)");
    }
}

// The typed name is matched without regard to case, but the directory is reported as the disk
// spells it: mwork gives C:\BBS\MWORK. At the root the DOS form keeps its backslash, while the
// host path is c with nothing after it.
TEST_F(DosPaths, ChdirKeepsDiskNamesAndTheRealWorkingDirectory) {
    ASSERT_EQ(dos_chdir("mwork"), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\BBS\\MWORK");
    EXPECT_EQ(dos_host_cwd(), c + "/BBS/MWORK");
    EXPECT_EQ(real_cwd(), c + "/BBS/MWORK");
    ASSERT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\");
    EXPECT_EQ(real_cwd(), c);
}

// Each failure is checked for side effects at once, so the next one starts from C:\BBS again.
// NOPE\..\MWORK shows that .. does not cancel a missing name in the text: the walk needs NOPE to
// exist before it can step back out.
TEST_F(DosPaths, FailedChdirLeavesTheDirectoryAsItWas) {
    for (const char *bad : {"", "NOPE", "SYSOP.CFG", "MWORK\\WHOSON.1", "E:\\",
                            "NOPE\\..\\MWORK"}) {
        EXPECT_EQ(dos_chdir(bad), -1) << bad;
        EXPECT_EQ(dos_getcwd(), "C:\\BBS") << bad;
        EXPECT_EQ(real_cwd(), c + "/BBS") << bad;
    }
}

// Drives count from A as 1, so C: is 3 and D: is 4. The change on D: is remembered without moving
// the process, and takes effect when drive 4 is selected; going back to 3 finds C:\BBS as it was
// left.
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
    // Zero, 27 and -3 lie outside the letters; 1, 5 and 26 are A:, E: and Z:, which the fixture
    // does not map.
    for (int drive : {0, 1, 5, 26, 27, -3}) {
        EXPECT_EQ(dos_setdrive(drive), -1) << drive;
        EXPECT_EQ(dos_getdrive(), 3) << drive;
        EXPECT_EQ(real_cwd(), c + "/BBS") << drive;
    }
}

// Maps nothing itself, so each test can arrange directories, drive variables and the process's
// directory first and then call dos_reset to start from them.
class DosStartup : public DosScratch {};

TEST_F(DosStartup, TheStartDirectoryIsWhereBareNamesAreFound) {
    for (auto dir : {"bbs/DOORS/Velnora", "bbs2", "d/Doors", "opt/velnora"})
        std::filesystem::create_directories(top + "/" + dir);
    struct Case {
        const char *drive_c; // under top; nullptr: C: left unmapped
        const char *drive_d; // under top; nullptr: D: left unmapped
        std::string start;
        int drive;
        std::string cwd;
    };
    // With neither drive mapped, C: stands for the host's root. Dropping the leading slash lets
    // the path follow "C:\": a top of /tmp/x would give C:\tmp\x\bbs\DOORS.
    const std::string tail = top.substr(1);
    std::string tail_dos = tail;
    for (auto &ch : tail_dos)
        if (ch == '/') ch = '\\';
    // When no drive holds the start directory, drive 3 is still the current one, but cwd is the
    // host path unchanged instead of a DOS path.
    const Case cases[] = {
        {"bbs", nullptr, top + "/bbs/DOORS/Velnora", 3, "C:\\DOORS\\Velnora"},
        {"bbs", nullptr, top + "/bbs", 3, "C:\\"},
        {nullptr, nullptr, top + "/bbs/DOORS", 3,
         "C:\\" + tail_dos + "\\bbs\\DOORS"},
        {"bbs", "d", top + "/d/Doors", 4, "D:\\Doors"},
        // D: lies inside C:'s directory: the innermost drive holds it.
        {nullptr, "d", top + "/d/Doors", 4, "D:\\Doors"},
        {"bbs", "d", top + "/d", 4, "D:\\"},
        // Under no drive: a sibling with a longer name is not under C:.
        {"bbs", "d", top + "/bbs2", 3, top + "/bbs2"},
        {"bbs", nullptr, top + "/opt/velnora", 3, top + "/opt/velnora"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.start);
        ASSERT_EQ(chdir(k.start.c_str()), 0);
        // Stored in capitals and looked up below in small letters, so finding it needs the
        // case-blind walk in the start directory itself.
        put(k.start + "/SYSOP.CFG", "here");
        // The variables outlive a row, so a drive mapped by the one before would otherwise still
        // be there where this row wants none.
        unsetenv("DOOR_DRIVE_C");
        unsetenv("DOOR_DRIVE_D");
        if (k.drive_c) map('C', k.drive_c);
        if (k.drive_d) map('D', k.drive_d);
        // Comes after both the chdir and the mapping, since the drive and directory expected below
        // depend on the two together.
        dos_reset();
        EXPECT_EQ(dos_getdrive(), k.drive);
        EXPECT_EQ(dos_getcwd(), k.cwd);
        EXPECT_EQ(real_cwd(), k.start);
        std::string host;
        EXPECT_TRUE(dos_resolve("sysop.cfg", false, host));
        EXPECT_EQ(host, k.start + "/SYSOP.CFG");
        std::filesystem::remove(k.start + "/SYSOP.CFG");
    }
}

// The start directory lies under neither drive and acts as a place of its own. The test first
// resolves names from it, then leaves it in two ways, by selecting a drive and by changing to a
// rooted path, and returns to it through the saved place.
TEST_F(DosStartup, OutsideTheMapTheStartDirectoryLastsUntilTheDoorMoves) {
    std::string c = map('C', "bbs");
    std::string d = map('D', "d");
    std::string start = top + "/opt/velnora";
    for (auto dir : {start + "/Sub", c + "/MWORK", d + "/X"})
        std::filesystem::create_directories(dir);
    // The start directory has no SYSOP.CFG, so a bare sysop.cfg that resolves further down must
    // have been looked up on C:.
    put(c + "/SYSOP.CFG", "c's own");
    put(start + "/Sub/F.TXT", "");
    ASSERT_EQ(chdir(start.c_str()), 0);
    dos_reset();

    std::string host;
    // Relative names stay below the start directory; a drive or a root
    // leaves it.
    const struct {
        const char *path;
        std::string want;
    } names[] = {
        {"sub\\f.txt", start + "/Sub/F.TXT"},
        {"..\\..\\sub", start + "/Sub"},
        {"\\sysop.cfg", c + "/SYSOP.CFG"},
        {"C:sysop.cfg", c + "/SYSOP.CFG"},
        {"D:\\X", d + "/X"},
    };
    // In ..\..\sub both steps up stop at the start directory, as they would at a drive's root, so
    // the result is its Sub.
    for (const auto &n : names) {
        EXPECT_TRUE(dos_resolve(n.path, false, host)) << n.path;
        EXPECT_EQ(host, n.want) << n.path;
    }

    // Another drive's directory changes nothing here; a relative change
    // moves within the start directory; a place is kept and made current
    // again.
    ASSERT_EQ(dos_chdir("D:\\X"), 0);
    EXPECT_EQ(dos_getcwd(), start);
    DosPlace kept = dos_getplace();
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(dos_getcwd(), start + "/Sub");
    EXPECT_EQ(real_cwd(), start + "/Sub");
    // Selecting C: leaves the start directory even though the process was below it, and lands in
    // C:'s own directory, still the root.
    ASSERT_EQ(dos_setdrive(3), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\");
    EXPECT_EQ(real_cwd(), c);
    EXPECT_TRUE(dos_resolve("sysop.cfg", false, host));
    EXPECT_EQ(host, c + "/SYSOP.CFG");
    ASSERT_EQ(dos_setplace(kept), 0);
    EXPECT_EQ(dos_getcwd(), start);
    EXPECT_EQ(real_cwd(), start);
    // A place can also be built by hand; this one makes D: current in X without a dos_setdrive
    // call.
    DosPlace on_d{4, "D:\\X", false};
    ASSERT_EQ(dos_setplace(on_d), 0);
    EXPECT_EQ(dos_getcwd(), "D:\\X");

    // Changing directory on the current drive leaves the start directory
    // too.
    ASSERT_EQ(dos_setplace(kept), 0);
    ASSERT_EQ(dos_chdir("\\MWORK"), 0);
    EXPECT_EQ(dos_getcwd(), "C:\\MWORK");
    EXPECT_EQ(real_cwd(), c + "/MWORK");
    // Sub exists in the start directory but not in C:\MWORK, so failure shows that the start
    // directory is no longer searched.
    EXPECT_FALSE(dos_resolve("sub", false, host));
}

TEST_F(DosStartup, DriveMappedToAMissingDirectoryDoesNotExist) {
    map('C', "c");
    std::string missing = top + "/gone";
    // This directory is not created, and the reset makes the new setting count.
    setenv("DOOR_DRIVE_D", missing.c_str(), 1);
    dos_reset();
    EXPECT_EQ(dos_setdrive(4), -1);
    std::string host;
    // Permission to create covers a new last name, not a missing drive root above it.
    EXPECT_FALSE(dos_resolve("D:\\X", true, host));
}

} // namespace

// Case-blind names in a directory of many files: the answers are the
// listing's (the exact name, else the first case-blind match in byte
// order), but the listing is read once a scan at most, never when the
// name is there as written or in capitals, and not at all in a large
// directory on a local disk (every other spelling of a short name is
// looked at instead).
class DosLookups : public DosPaths {
  protected:
    static inline int listings = 0;
    void SetUp() override {
        DosPaths::SetUp();
        listings = 0;
        dos_host().list = [](const char *dir,
                             void (*each)(const char *, void *),
                             void *context) {
            ++listings;
            return dos_system_host().list(dir, each, context);
        };
    }
    void TearDown() override {
        dos_host() = dos_system_host();
        DosPaths::TearDown();
    }
    void fill(int files) {
        for (int i = 0; i < files; ++i)
            put(c + "/BBS/MWORK/MSG" + std::to_string(i) + ".TXT", "");
        put(c + "/BBS/MWORK/WhoSon.3", "");
        put(c + "/BBS/MWORK/whoson.4", "");
        put(c + "/BBS/MWORK/WHOSON.4", "");
    }
    std::string found(const char *name) {
        std::string host;
        if (!dos_resolve(name, false, host)) return "";
        return host.substr(host.rfind('/') + 1);
    }
};

TEST_F(DosLookups, OneListingAScanAtMostAndNoneForLargeDirectories) {
    struct Case {
        int files;
        int listings_first; // for the names below, in one scan
        // The same scan again: the directory changed within the last two
        // seconds, too late to trust its unchanged times, so it is listed
        // again.
        int listings_again;
    } cases[] = {{10, 1, 1}, {4000, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.files);
        SetUp();
        fill(k.files);
        ASSERT_EQ(dos_chdir("MWORK"), 0);
        for (int pass = 0; pass < 2; ++pass) {
            listings = 0;
            dos_listings_begin();
            EXPECT_EQ(found("whoson.1"), "WHOSON.1");
            EXPECT_EQ(found("whoson.2"), "");
            EXPECT_EQ(found("whoson.3"), "WhoSon.3");
            EXPECT_EQ(found("WHOSON.4"), "WHOSON.4");
            EXPECT_EQ(found("whoson.4"), "whoson.4");
            EXPECT_EQ(found("Whoson.4"), "WHOSON.4");
            EXPECT_EQ(found("whoson.5"), "");
            dos_listings_end();
            EXPECT_EQ(listings,
                      pass == 0 ? k.listings_first : k.listings_again);
        }
        // Names found as written or in capitals need no listing at all.
        listings = 0;
        EXPECT_EQ(found("WHOSON.1"), "WHOSON.1");
        EXPECT_EQ(found("whoson.1"), "WHOSON.1");
        EXPECT_EQ(listings, 0);
        // A file made since is found: the directory changed.
        put(c + "/BBS/MWORK/wHOSON.5", "");
        EXPECT_EQ(found("whoson.5"), "wHOSON.5");
        TearDown();
    }
}
