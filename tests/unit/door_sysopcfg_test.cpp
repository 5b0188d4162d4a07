// sysop.cfg reading: the field rules, and the drive letter of a path.
#include "common/helpers.h"
#include "common/tables.h"
#include "door/door.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

// The tests write a sysop.cfg, call loadsysopcfg() and compare the globals it fills, its return
// value, the caller's screen and standard error. The tables run many files through one process, so
// door_reset() has to clear the globals before each row. The last test checks the drive letter
// rule on its own through getdrivenumber().
class SysopCfg : public DoorBoard {};

// What the globals of the same names must hold after the reading. The members follow the order of
// the file, except that mworkdrive is worked out from mworkpath and the unused number on the third
// line has no member.
struct Settings {
    std::string systemname, sysopname;
    int sysoplevel;
    char pagename, message_allow;
    int totalnodes;
    std::string mworkpath, grdir;
    int mworkdrive;
};

struct Case {
    const char *what;
    std::string file;
    Settings want;
};

// Forty characters is the most that sysopname keeps, so this is both the wanted result of a longer
// line and a line that just fits.
std::string s40(char c) {
    return std::string(40, c);
}

// Fields after the point where reading stops are wanted as zero or empty, the state door_reset()
// left. Worked numbers: -65537 is FFFEFFFF in 32 bits, whose low half FFFF is -1; +65544 is 65536
// + 8 and gives 8; 4294967297 is 2 to the 32nd plus 1 and gives 1. The literal after the Ctrl-Z is
// split because a C straight after \x1a would be taken as one more hex digit of the escape.
const Case cases[] = {
    {"one value a line",
     "Quorvale Online\nJane Doe\n123456\n100\nA\nN\n4\nC:\\BBS\\MWORK\n"
     "C:\\BBS\\GR\n",
     {"Quorvale Online", "Jane Doe", 100, 'A', 'N', 4, "C:\\BBS\\MWORK",
      "C:\\BBS\\GR", 3}},
    {"CR LF lines read like LF lines",
     "Quorvale Online\r\nJane Doe\r\n123456\r\n100\r\nA\r\nN\r\n4\r\n"
     "C:\\BBS\\MWORK\r\nC:\\BBS\\GR\r\n",
     {"Quorvale Online", "Jane Doe", 100, 'A', 'N', 4, "C:\\BBS\\MWORK",
      "C:\\BBS\\GR", 3}},
    {"lines keep leading blanks; tokens share a line",
     "  Spaced BBS \n\tSysop\n1 2 a\tn 3 l:\\mw  b:\\gr",
     {"  Spaced BBS ", "\tSysop", 2, 'a', 'n', 3, "l:\\mw", "b:\\gr", 12}},
    {"08 is octal 0 and the 8 becomes the work directory",
     "B\nS\n0\n10\nX\nY\n08\nC:\\MW\nC:\\GR\n",
     {"B", "S", 10, 'X', 'Y', 0, "8", "C:\\MW", 0}},
    {"010 is octal 8",
     "B\nS\n0\n0\nX\nY\n010\nC:\\MW\nC:\\GR\n",
     {"B", "S", 0, 'X', 'Y', 8, "C:\\MW", "C:\\GR", 3}},
    {"0x10 and 0X1f are hexadecimal",
     "B\nS\n0\n0X1f\nX\nY\n0x10\nC:\\MW\nC:\\GR\n",
     {"B", "S", 31, 'X', 'Y', 16, "C:\\MW", "C:\\GR", 3}},
    {"0x with no hex digit is 0, the x starts the next field",
     "B\nS\n0\n0\nX\nY\n0xg\nC:\\GR\n",
     {"B", "S", 0, 'X', 'Y', 0, "xg", "C:\\GR", 0}},
    {"Alias gives A, then l, then ias fails the node count",
     "B\nS\n0\n5\nAlias\nN\n4\nC:\\MW\nC:\\GR\n",
     {"B", "S", 5, 'A', 'l', 0, "", "", 0}},
    {"signs; 16-bit fields keep the low 16 bits of 32",
     "B\nS\n-99999999999\n-65537\nX\nY\n+65544\nC:\\MW\nC:\\GR\n",
     {"B", "S", -1, 'X', 'Y', 8, "C:\\MW", "C:\\GR", 3}},
    {"a number past 32 bits wraps before the low 16 bits are kept",
     "B\nS\n0\n4294967297\nX\nY\n0x12340003\nC:\\MW\nC:\\GR\n",
     {"B", "S", 1, 'X', 'Y', 3, "C:\\MW", "C:\\GR", 3}},
    {"a negative hex number",
     "B\nS\n0\n-0x10\nX\nY\n1\nC:\\MW\nC:\\GR\n",
     {"B", "S", -16, 'X', 'Y', 1, "C:\\MW", "C:\\GR", 3}},
    {"the digit run ends the number; the rest is the next field",
     "B\nS\n0\n12AB\nY\n2\nC:\\MW\nC:\\GR\n",
     {"B", "S", 12, 'A', 'B', 0, "", "", 0}},
    {"a sign with no digit fails and stops the reading",
     "B\nS\n0\n-\nX\nY\n4\nC:\\MW\nC:\\GR\n",
     {"B", "S", 0, 0, 0, 0, "", "", 0}},
    {"a word as the first number stops everything after the lines",
     "B\nS\nten\n1\nX\nY\n4\nC:\\MW\nC:\\GR\n",
     {"B", "S", 0, 0, 0, 0, "", "", 0}},
    {"two lines only",
     "Quorvale Online\nJane Doe\n",
     {"Quorvale Online", "Jane Doe", 0, 0, 0, 0, "", "", 0}},
    {"a last line with no line break",
     "Quorvale Online",
     {"Quorvale Online", "", 0, 0, 0, 0, "", "", 0}},
    {"an empty file changes nothing", "", {"", "", 0, 0, 0, 0, "", "", 0}},
    {"Ctrl-Z ends the file",
     "B\nS\n0\n7\nX\nY\n4\n\x1a"
     "C:\\MW\nC:\\GR\n",
     {"B", "S", 7, 'X', 'Y', 4, "", "", 0}},
    {"a CR anywhere is dropped",
     "B\r\nS\n0\n1\r2\nX\nY\n4\nC:\\M\rW\nC:\\GR\n",
     {"B", "S", 12, 'X', 'Y', 4, "C:\\MW", "C:\\GR", 3}},
    {"long lines are cut, the values after them stay in place",
     std::string(70, 'n') + "\n" + std::string(50, 's') +
         "\n0\n1\nX\nY\n2\nC:\\MW\nC:\\GR\n",
     {std::string(59, 'n'), s40('s'), 1, 'X', 'Y', 2, "C:\\MW", "C:\\GR", 3}},
    {"a first line of exactly 59 characters is whole",
     std::string(59, 'n') + "\n" + s40('s') + "\n0\n1\nX\nY\n2\nC:\\MW\nG\n",
     {std::string(59, 'n'), s40('s'), 1, 'X', 'Y', 2, "C:\\MW", "G", 3}},
    {"long words are read whole and cut",
     "B\nS\n0\n0\nX\nY\n1\nD:" + std::string(50, 'm') +
         "\nE:" + std::string(70, 'g') + "\ntrailing junk\n",
     {"B", "S", 0, 'X', 'Y', 1, "D:" + std::string(38, 'm'),
      "E:" + std::string(58, 'g'), 4}},
    {"a work directory on drive M names no drive",
     "B\nS\n0\n0\nX\nY\n1\nM:\\MW\nC:\\GR\n",
     {"B", "S", 0, 'X', 'Y', 1, "M:\\MW", "C:\\GR", 0}},
};

TEST_F(SysopCfg, ReadsFieldsByTheirRules) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a file that stops early would show the values of the row before it instead
        // of zeros.
        door_reset();
        fakekit::reset();
        put("sysop.cfg", c.file);
        // The result is 0 even where a bad field stops the reading part way; it tells that the
        // file could be opened, not that its contents were good.
        EXPECT_EQ(loadsysopcfg(), 0);
        EXPECT_EQ(systemname, c.want.systemname);
        EXPECT_EQ(sysopname, c.want.sysopname);
        EXPECT_EQ(sysoplevel, c.want.sysoplevel);
        EXPECT_EQ(pagename, c.want.pagename);
        EXPECT_EQ(message_allow, c.want.message_allow);
        EXPECT_EQ(totalnodes, c.want.totalnodes);
        EXPECT_EQ(mworkpath, c.want.mworkpath);
        EXPECT_EQ(grdir, c.want.grdir);
        // Taken from the letter that begins the work path: "l:\mw" gives 12, while "M:\MW" and "8"
        // give 0.
        EXPECT_EQ(mworkdrive, c.want.mworkdrive);
        // Reading a good file shows nothing and waits for nothing.
        EXPECT_EQ(fakekit::transcript(), "");
    }
}

TEST_F(SysopCfg, StandardErrorSaysWhichLineAndFieldStoppedTheReading) {
    const struct {
        // A std::string because one row holds a NUL byte and so gives its length of 8; a plain
        // literal would end at that byte.
        std::string file, said;
    } table[] = {
        {"", "sysop.cfg line 1: BBS name: missing\n"},
        {"\r\r\r\r", "sysop.cfg line 1: BBS name: missing\n"},
        {std::string("\x01\xfe\0\n\x7f\n\x80\x90", 8),
         "sysop.cfg line 3: unused number: not a number\n"},
        {"B\nS\n", "sysop.cfg line 3: unused number: missing\n"},
        {"B\r\nS\r\n0\r\n1\r\nA\r\nN\r\nfour\r\n",
         "sysop.cfg line 7: number of nodes: not a number\n"},
        {"B\nS\n0\n5\nAlias\nN\n4\nC:\\MW\nC:\\GR\n",
         "sysop.cfg line 5: page-name choice: followed by \"l\" with no "
         "blank: the rest is read as the message permission\n"
         "sysop.cfg line 5: message permission: followed by \"i\" with no "
         "blank: the rest is read as the number of nodes\n"
         "sysop.cfg line 5: number of nodes: not a number\n"},
        {"B\nS\n0 1 A N 4\n\n\n", "sysop.cfg line 6: main work directory: "
                                  "missing\n"},
        {"B\nS\n0\n1\nA\nN\n4\nC:\\MW\n",
         "sysop.cfg line 9: guest registry directory: missing\n"},
        {"B\nS\n0\n10\nX\nY\n08\nC:\\MW\nC:\\GR\n",
         "sysop.cfg line 7: number of nodes: followed by \"8\" with no "
         "blank: the rest is read as the main work directory\n"
         "sysop.cfg line 7: number of nodes: 0: no node is shown or can be "
         "paged\n"
         "sysop.cfg line 7: main work directory: 8 does not begin with a "
         "drive letter A to L\n"},
        // The node count out of 1 to 8, or run on into the next word: read
        // as ever, and said with its line and field.
        {"B\nS\n0\n0\nX\nY\n9\nC:\\MW\nC:\\GR\n",
         "sysop.cfg line 7: number of nodes: 9 is more than 8: 8 are "
         "shown\n"},
        {"B\nS\n0\n0\nX\nY\n-1\nC:\\MW\nC:\\GR\n",
         "sysop.cfg line 7: number of nodes: -1: no node is shown or can be "
         "paged\n"},
        {"B\r\nS\r\n0\r\n0\r\nX\r\nY\r\n4x\r\nC:\\MW\r\nC:\\GR\r\n",
         "sysop.cfg line 7: number of nodes: followed by \"x\" with no "
         "blank: the rest is read as the main work directory\n"
         "sysop.cfg line 7: main work directory: x does not begin with a "
         "drive letter A to L\n"},
        {"B\nS\n0\n255N\nN\n4\nC:\\MW\nC:\\GR\n",
         "sysop.cfg line 4: sysop level: followed by \"N\" with no blank: "
         "the rest is read as the page-name choice\n"},
        {"B\nS\n0\n0\nX\nY\n1\nM:\\MW\nC:\\GR\n",
         "sysop.cfg line 8: main work directory: M:\\MW does not begin with "
         "a drive letter A to L\n"},
        {"B\nS\n0\n0\nX\nY\n1\nC:\\MW\nC:\\GR\n", ""},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.file);
        door_reset();
        fakekit::reset();
        put("sysop.cfg", row.file);
        // Started just before the call, so the text compared is what loadsysopcfg() itself wrote.
        // Only one capture can be open at a time, and GetCapturedStderr() below closes it.
        testing::internal::CaptureStderr();
        // EXPECT and not ASSERT: leaving the test here would keep the capture open for whatever
        // runs next.
        EXPECT_EQ(loadsysopcfg(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.said);
        // The caller's screen shows none of it.
        EXPECT_EQ(fakekit::transcript(), "");
    }
}

TEST_F(SysopCfg, NameIsFoundWhateverItsCase) {
    // The tables above write the name in lower case, so on a case-sensitive file system one fixed
    // spelling could not open both.
    put("SYSOP.CFG", "Upper\nS\n0\n0\nX\nY\n1\nC:\\MW\nC:\\GR\n");
    EXPECT_EQ(loadsysopcfg(), 0);
    EXPECT_STREQ(systemname, "Upper");
}

TEST_F(SysopCfg, MissingOrUnreadableFileSaysSoWaitsAndChangesNothing) {
    // Nothing there; a FIFO that no one writes; a link to a device that
    // never ends.
    const std::function<void()> places[] = {
        [] {},
        [this] { ASSERT_EQ(mkfifo((root / "SYSOP.CFG").c_str(), 0600), 0); },
        [this] {
            // Reads from this device succeed without end, so a reader that waits for the end of
            // the file would never return.
            std::filesystem::create_symlink("/dev/zero", root / "sysop.cfg");
        },
    };
    // One limit of ten seconds for all the places together; SIGALRM, if not handled, ends the
    // whole process.
    alarm(10); // an open or a read that never ends fails the run
    for (const auto &place : places) {
        // Both spellings go, since the places use different ones and a leftover would be found in
        // place of the new file. Removing nothing is no error, and removing the link leaves the
        // device alone.
        std::filesystem::remove(root / "SYSOP.CFG");
        std::filesystem::remove(root / "sysop.cfg");
        // An ASSERT that fails inside a place returns from that lambda only, so the rest of the
        // row still runs.
        place();
        door_reset();
        fakekit::reset();
        // Answers the wait that follows the message, seen as <key> in the transcript.
        fakekit::push_keys("x");
        // A result of 1 marks a file that could not be used at all, unlike one that is merely cut
        // short, which gives 0.
        EXPECT_EQ(loadsysopcfg(), 1);
        EXPECT_EQ(fakekit::transcript(), "Cannot open Sysop.cfg file<key>");
        EXPECT_STREQ(systemname, "");
        EXPECT_STREQ(mworkpath, "");
        EXPECT_EQ(mworkdrive, 0);
        EXPECT_EQ(totalnodes, 0);
        EXPECT_EQ(pagename, 0);
    }
    // Cancels the pending alarm, which would otherwise strike during a later test in this process.
    alarm(0);
}

// The text must be the letter alone, so "C:" gives 0 and a caller holding a path has to pass just
// its first character. The rows sit at the edges of the range: '@' comes right before 'A', M right
// after L, and \xc1 is 'A' with its top bit set, a negative value where char is signed.
TEST(GetDriveNumber, OnlyOneLetterFromAToLNamesADrive) {
    const struct {
        const char *text;
        int drive;
    } table[] = {
        {"a", 1}, {"A", 1}, {"c", 3},    {"L", 12}, {"l", 12},
        {"M", 0}, {"z", 0}, {"", 0},     {"AB", 0}, {"C:", 0},
        {"1", 0}, {"@", 0}, {"\xc1", 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(getdrivenumber(row.text), row.drive);
    }
}

} // namespace
