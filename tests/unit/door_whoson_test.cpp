// Node status scan: whoson.N records into the who and where tables.
#include "common/tables.h"
#include "dos/dos.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"
#include "hostdata/hostdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// A host record: name bytes at 0, the activity code little-endian at 31.
std::string record(const std::string &name, unsigned code,
                   std::size_t size = 128) {
    std::string r(128, '\x5a'); // filler where the host keeps other data
    std::memset(r.data(), 0, 31);
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 31));
    r[31] = static_cast<char>(code & 0xFF);
    r[32] = static_cast<char>(code >> 8);
    r.resize(size, '\x5a');
    return r;
}

// C: is a fresh directory with MWORK in it; sysop.cfg points there.
class Whoson : public DoorBoard {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        make_mwork();
    }
    void status(int node, const std::string &bytes) {
        put("MWORK/whoson." + std::to_string(node), bytes);
    }
    void presetall(const char *name, const char *activity) {
        for (int n = 1; n <= 8; ++n) {
            std::strcpy(who[n], name);
            std::strcpy(where[n], activity);
        }
    }
};

TEST_F(Whoson, ActivityCodesMapThroughTheTable) {
    const struct {
        unsigned code;
        const char *text; // what where[N] holds after the scan
    } table[] = {
        {0, "Looking Around"},
        {1, "earlier text"}, // 1 is "no change"
        {2, "Transferring Files"},
        {3, "Entering A message"},
        {4, "In A Door"},
        {5, "Group Chat"},
        {6, "Waiting For Node Chat"},
        {7, "Node Chat"},
        {8, "earlier text"},
        {9, "earlier text"},
        {0x0100, "earlier text"}, // high byte counts: 256, not 0
        {0xFFFF, "earlier text"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.code);
        presetall("someone", "earlier text");
        status(2, record("Ann Caller", row.code));
        whoson();
        EXPECT_STREQ(who[2], "Ann Caller");
        EXPECT_STREQ(where[2], row.text);
    }
    EXPECT_EQ(fakekit::transcript(), "");
}

TEST_F(Whoson, IdleNodesWaitAndKeepTheirLastActivity) {
    status(1, record("Ann Caller", 5));
    whoson();
    EXPECT_STREQ(who[1], "Ann Caller");
    EXPECT_STREQ(where[1], "Group Chat");
    // Never seen: name set, activity stays empty.
    EXPECT_STREQ(who[2], "Waiting for a caller");
    EXPECT_STREQ(where[2], "");

    // Ann hangs up: the host removes her file.
    fs::remove(root / "MWORK" / "whoson.1");
    whoson();
    EXPECT_STREQ(who[1], "Waiting for a caller");
    EXPECT_STREQ(where[1], "Group Chat");
}

TEST_F(Whoson, ShortRecordChangesNothing) {
    presetall("Before", "Node Chat");
    status(4, record("After", 0, 127));
    status(5, "");
    whoson();
    EXPECT_STREQ(who[4], "Before");
    EXPECT_STREQ(where[4], "Node Chat");
    EXPECT_STREQ(who[5], "Before");
    EXPECT_STREQ(where[5], "Node Chat");
    // A record longer than 128 bytes is read like one of 128.
    status(4, record("After", 0, 300));
    whoson();
    EXPECT_STREQ(who[4], "After");
    EXPECT_STREQ(where[4], "Looking Around");
}

// An ENQ (the terminal answers it), an OSC title string and a cursor
// report request in a caller's name reach the screen as blanks; CP437
// letters and backquotes (the kit's colour codes) stay as they are.
TEST_F(Whoson, ControlCodesInANameAreBlanked) {
    status(2, record("A\x05"
                     "B\x1b]0;t\x07"
                     "C\x1b[6n\x7f\x82`red`",
                     0));
    whoson();
    EXPECT_STREQ(who[2], "A B ]0;t C [6n \x82`red`");
}

TEST_F(Whoson, NameWithoutNulIsItsThirtyOneBytes) {
    std::string name(31, 'N');
    name[0] = 'A';
    name[30] = 'Z';
    std::strcpy(who[3], std::string(60, 'x').c_str()); // longer than the name
    status(3, record(name, 4));
    whoson();
    EXPECT_EQ(std::string(who[3]), name);
    EXPECT_STREQ(where[3], "In A Door");
}

TEST_F(Whoson, ScansAllEightNodesWhateverTotalnodesSays) {
    totalnodes = 2;
    for (int n = 1; n <= 8; ++n)
        status(n, record("Caller " + std::to_string(n), n == 8 ? 0 : 7));
    whoson();
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(who[n], "Caller " + std::to_string(n));
        EXPECT_STREQ(where[n], n == 8 ? "Looking Around" : "Node Chat");
    }
    EXPECT_STREQ(who[0], "");
    EXPECT_STREQ(where[0], "");
}

TEST_F(Whoson, FindsUpperCaseFilesAndStaysInTheWorkDirectory) {
    put("MWORK/WHOSON.6", record("Upper Case", 2));
    std::strcpy(mworkpath, "c:\\mwork");
    whoson();
    EXPECT_STREQ(who[6], "Upper Case");
    EXPECT_EQ(dos_getdrive(), 3);
    EXPECT_EQ(fs::path(dos_host_cwd()), root / "MWORK");
}

int openfiles() {
    return static_cast<int>(std::distance(
        fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

TEST_F(Whoson, LeavesNoFileOpen) {
    // The scan runs once per menu cycle for the whole call.
    status(1, record("Ann Caller", 0));
    status(2, record("Short", 0, 10));
    whoson();
    int before = openfiles();
    for (int i = 0; i < 50; ++i)
        whoson();
    EXPECT_EQ(openfiles(), before);
}

TEST_F(Whoson, UnreachableWorkDirectoryEndsTheDoorWithCode1) {
    const char *nodrive = "An error has occured!!\n\r"
                          "Could not find drive for node 1!!!\n\r"
                          "Press any key to exit.<key><exit 1>";
    const char *nopath = "An error has occured!!\n\r"
                         "Could not find path for mwork directory!!!\n\r"
                         "Press any key to exit.<key><exit 1>";
    const struct {
        const char *what;
        int drive;
        const char *path;
        const char *screen;
    } table[] = {
        {"no drive (empty sysop.cfg)", 0, "", nodrive},
        {"an unmapped drive", 4, "D:\\MWORK", nodrive},
        {"a missing directory", 3, "C:\\NOWHERE", nopath},
        {"an empty path on a good drive", 3, "", nopath},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        fakekit::reset();
        fakekit::push_keys(" ");
        mworkdrive = static_cast<std::int16_t>(row.drive);
        std::strcpy(mworkpath, row.path);
        status(1, record("Never Read", 0));
        int code = -1;
        try {
            whoson();
        } catch (const fakekit::Exited &e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(fakekit::transcript(), row.screen);
        EXPECT_STREQ(who[1], "");
    }
}

} // namespace
