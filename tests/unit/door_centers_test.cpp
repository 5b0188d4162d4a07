// centers and leftstr, and the who's-on screen and menu they draw.
#include "common/helpers.h"
#include "common/tables.h"
#include "door/door.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(Centers, ColumnIsHalfOfWhatIsLeftOfEighty) {
    const struct {
        std::string text;
        int column;
    } table[] = {
        {"Quorvale's", 35},
        {"Velnora 1.0", 34},
        {"Returning you to\n\r", 31}, // the line break counts 2
        {"", 40},
        {std::string(78, 'w'), 1},
        // Column 0: the kit ignores it and the text prints where it is.
        {std::string(79, 'w'), 0},
        {std::string(80, 'w'), 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.text);
        fakekit::reset();
        EXPECT_EQ(centers(7, row.text.c_str()), 0);
        EXPECT_EQ(fakekit::transcript(), "<cursor 7," +
                                             std::to_string(row.column) + ">" +
                                             row.text + "\n\r\n\r");
    }
}

TEST(Centers, OverEightyPrintsNothing) {
    fakekit::reset();
    EXPECT_EQ(centers(5, std::string(81, 'w').c_str()), -1);
    EXPECT_EQ(centers(5, "12345678901234567890123456789012345678901234567890"
                         "1234567890123456789012345678\n\r\n\r"),
              -1);
    EXPECT_EQ(fakekit::transcript(), "");
}

TEST(Leftstr, TakesAtMostNCharacters) {
    const struct {
        const char *src;
        int n;
        const char *want;
    } table[] = {
        {"C:\\BBS\\MWORK", 1, "C"},
        {"A very long caller name", 18, "A very long caller"},
        {"short", 18, "short"},
        {"", 1, ""},
        {"abc", 0, ""},
        {"abc", 3, "abc"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.src);
        char dst[64];
        std::memset(dst, '#', sizeof dst);
        leftstr(dst, row.src, row.n);
        EXPECT_STREQ(dst, row.want);
    }
}

// The menu cycle on a board whose C: is a temp directory.
class Menu : public DoorBoard {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        make_mwork();
        std::strcpy(systemname, "Quorvale Online");
        totalnodes = 2;
    }
    // A node status record: the name, the activity code at byte 31.
    void status(int node, const char *name, unsigned char code) {
        std::string r(128, '\0');
        std::strcpy(r.data(), name);
        r[31] = static_cast<char>(code);
        put("MWORK/whoson." + std::to_string(node), r);
    }
    // The door's state and the board's settings as SetUp left them, for
    // each case of a table.
    void afresh() {
        fakekit::reset();
        door_reset();
        std::strcpy(systemname, "Quorvale Online");
        std::strcpy(mworkpath, "C:\\MWORK");
        mworkdrive = 3;
        totalnodes = 2;
    }
    // Runs the menu until the door ends; returns the exit code.
    int run(const std::string &keys) {
        fakekit::push_keys(keys);
        try {
            mainmenu();
        } catch (const fakekit::Exited &e) {
            return e.code;
        }
        return -1; // not reached: the menu ends only through od_exit
    }
};

const std::string head = "<cls>"
                         "<color 9,0><cursor 2,35>Quorvale's\n\r\n\r"
                         "<color 11,0><cursor 4,34>Velnora 1.0\n\r\n\r"
                         "\n\r"
                         "<color 15,0>          Node    Name"
                         "                            Where\n\r"
                         "<color 4,0>          "
                         "-----------------------------------------------------"
                         "------\n\r"
                         "<color 2,0>";
const std::string foot =
    "<color 4,0>          "
    "===========================================================\n\r\n\r\n\r"
    "<color 15,0>         Enter node `bright blue`#`bright white` to send "
    "message,  [`bright blue`V`bright white`]iew Guest Registry,  "
    "[`bright blue`Q`bright white`]uit\n\r\n\r"
    "<color 12,0>";

std::string noderow(int n, const std::string &name, const std::string &what) {
    std::string padded = name;
    if (padded.size() < 30) padded.resize(30, ' ');
    return "           `gray`" + std::to_string(n) + "      `bright yellow`" +
           padded + "  `bright magenta`" + what + "\n\r";
}

const std::string goodbye = "<cls><color 15,0>"
                            "<cursor 6,31>Returning you to\n\r\n\r\n\r"
                            "<color 9,0><cursor 8,32>Quorvale Online\n\r\n\r"
                            "<exit 0>";

TEST_F(Menu, ShowsNodesThenQuitsWithCode0) {
    status(1, "Ann Caller", 3);
    EXPECT_EQ(run("Q"), 0);
    EXPECT_EQ(fakekit::transcript(),
              head + noderow(1, "Ann Caller", "Entering A message") +
                  noderow(2, "Waiting for a caller", "") + foot + "<key>" +
                  goodbye);
}

TEST_F(Menu, LongNamePushesTheActivityRight) {
    std::string name(31, 'L');
    status(2, name.c_str(), 7);
    EXPECT_EQ(run("q"), 0);
    EXPECT_NE(fakekit::transcript().find("`bright yellow`" + name +
                                         "  `bright magenta`Node Chat\n\r"),
              std::string::npos);
}

TEST_F(Menu, RowCountFollowsTotalnodesUpToEight) {
    const struct {
        int total;
        int rows;
    } table[] = {{0, 0}, {3, 3}, {8, 8}, {12, 8}, {-3, 0}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.total);
        fakekit::reset();
        totalnodes = static_cast<std::int16_t>(row.total);
        EXPECT_EQ(run("Q"), 0);
        std::string rows;
        for (int n = 1; n <= row.rows; ++n)
            rows += noderow(n, "Waiting for a caller", "");
        EXPECT_EQ(fakekit::transcript(),
                  head + rows + foot + "<key>" + goodbye);
    }
}

TEST_F(Menu, OtherKeysAreIgnoredAndANodeKeyComesBackToAFreshMenu) {
    totalnodes = 3;
    // "x" and "0" are not menu keys; "5" is past totalnodes, so the message
    // sender refuses it and waits for a key; then the scan runs again.
    EXPECT_EQ(run("x05 Q"), 0);
    const std::string &t = fakekit::transcript();
    std::string menu = head + noderow(1, "Waiting for a caller", "") +
                       noderow(2, "Waiting for a caller", "") +
                       noderow(3, "Waiting for a caller", "") + foot;
    ASSERT_EQ(t.rfind(menu + "<key><key><key>", 0), 0u) << t;
    EXPECT_NE(t.find("Node 5 is an invalid node number!"), std::string::npos);
    EXPECT_EQ(t.substr(t.size() - (menu + "<key>" + goodbye).size()),
              menu + "<key>" + goodbye);
}

TEST_F(Menu, ShowsTheStatusFilesAsTheyAreNow) {
    status(1, "Ann Caller", 0);
    EXPECT_EQ(run("Q"), 0);
    EXPECT_NE(
        fakekit::transcript().find(noderow(1, "Ann Caller", "Looking Around")),
        std::string::npos);

    // Ann has left: her name goes, her last activity stays.
    fs::remove(root / "MWORK" / "whoson.1");
    fakekit::reset();
    EXPECT_EQ(run("Q"), 0);
    EXPECT_NE(fakekit::transcript().find(
                  noderow(1, "Waiting for a caller", "Looking Around")),
              std::string::npos);
}

// At the menu a NUL key stands for a change to a watched node file.
TEST_F(Menu, ChangedRowsAreDrawnAgainInPlace) {
    const std::string menu = head +
                             noderow(1, "Ann Caller", "Entering A message") +
                             noderow(2, "Waiting for a caller", "") + foot;
    // Row 1 was drawn in colour 2, the others after the magenta of the row
    // above; the cursor goes back below the menu (two rows: row 16).
    const std::string back = "<cursor 16,1><color 12,0>";
    auto row = [](int n, const std::string &name, const std::string &what,
                  int pad) {
        std::string r = noderow(n, name, what);
        r.resize(r.size() - 2); // no line end
        return r + std::string(static_cast<std::size_t>(pad), ' ');
    };
    const struct {
        const char *name;
        std::function<void()> change;
        std::string drawn;
    } table[] = {
        {"nothing shown changed", [] {}, ""},
        {"a caller on node 2", [this] { status(2, "Bob Byte", 4); },
         "<cursor 10,1><color 13,0>" + row(2, "Bob Byte", "In A Door", 0) +
             back},
        {"a shorter activity is blanked to the old end",
         [this] { status(1, "Ann Caller", 4); },
         "<cursor 9,1><color 2,0>" + row(1, "Ann Caller", "In A Door", 9) +
             back},
        {"a name whose width is not its length: the menu again",
         [this] { status(2, "Bob `red`Byte", 6); },
         head + noderow(1, "Ann Caller", "Entering A message") +
             noderow(2, "Bob `red`Byte", "Waiting For Node Chat") + foot},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.name);
        afresh();
        fs::remove(root / "MWORK" / "whoson.2");
        status(1, "Ann Caller", 3);
        fakekit::on_change(c.change);
        EXPECT_EQ(run(std::string("\0Q", 2)), 0);
        EXPECT_EQ(fakekit::transcript(),
                  menu + "<key>" + c.drawn + "<key>" + goodbye);
    }
}

// A row of 80 columns wraps on some terminals and moves the rows below it:
// a change to or from one draws the whole menu; 79 columns stay in place.
// (A 30-letter name and a 30-letter activity, as Talisman's free text
// gives them.)
TEST_F(Menu, RowsOfEightyColumnsDrawTheWholeMenu) {
    const std::string name = "Annabel Quartermaine-Whitfield";  // 30
    const std::string act79 = "Reading the bulletins and new";  // 29
    const std::string act80 = "Reading the bulletins and news"; // 30
    const std::string back = "<cursor 16,1><color 12,0>";
    auto row = [](int n, const std::string &who, const std::string &what) {
        std::string r = noderow(n, who, what);
        r.resize(r.size() - 2); // no line end
        return r;
    };
    auto menu = [&](const std::string &node2, const std::string &what2) {
        return head + noderow(1, "Ann Caller", "Main Menu") +
               noderow(2, node2, what2) + foot;
    };
    const struct {
        const char *what;
        std::string before, after; // node 2's node.use; empty: none
        std::string drawn;
    } cases[] = {
        {"79 columns: in place", "", name + "\n" + act79 + "\n",
         "<cursor 10,1><color 13,0>" + row(2, name, act79) + back},
        {"80 columns: the whole menu", "", name + "\n" + act80 + "\n",
         menu(name, act80)},
        {"from 80 columns: the whole menu", name + "\n" + act80 + "\n",
         "Bob Byte\nMain Menu\n", menu("Bob Byte", "Main Menu")},
    };
    const fs::path temp = root / "TALISMAN";
    setenv("VELNORA_HOST", "talisman", 1);
    setenv("VELNORA_HOST_DIR", temp.c_str(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        afresh();
        fs::remove_all(temp);
        put("TALISMAN/1/node.use", "Ann Caller\nMain Menu\n");
        fs::create_directories(temp / "2");
        if (!c.before.empty()) put("TALISMAN/2/node.use", c.before);
        const std::string first = c.before.empty()
                                      ? menu("Waiting for a caller", "")
                                      : menu(name, act80);
        fakekit::on_change([&] { put("TALISMAN/2/node.use", c.after); });
        EXPECT_EQ(run(std::string("\0Q", 2)), 0);
        EXPECT_EQ(fakekit::transcript(),
                  first + "<key>" + c.drawn + "<key>" + goodbye);
    }
    unsetenv("VELNORA_HOST");
    unsetenv("VELNORA_HOST_DIR");
}

TEST_F(Menu, ARowOfUnsureWidthAnywhereDrawsTheWholeMenu) {
    // Node 1's colour code is not drawn as its length: the rows below it
    // may not be where they seem, so node 2's change is a whole menu.
    status(1, "Ann `red`Caller", 0);
    fakekit::on_change([this] { status(2, "Bob Byte", 4); });
    EXPECT_EQ(run(std::string("\0Q", 2)), 0);
    const std::string first = noderow(1, "Ann `red`Caller", "Looking Around");
    EXPECT_EQ(fakekit::transcript(),
              head + first + noderow(2, "Waiting for a caller", "") + foot +
                  "<key>" + head + first + noderow(2, "Bob Byte", "In A Door") +
                  foot + "<key>" + goodbye);
}

TEST_F(Menu, LiveNodesNoWaitsForAKey) {
    doorkeyword("LIVENODES", "no");
    status(1, "Ann Caller", 3);
    fakekit::on_change([this] { status(1, "Bob Byte", 4); });
    // The NUL is a key like any other outside the menu's list: ignored.
    EXPECT_EQ(run(std::string("\0Q", 2)), 0);
    doorkeyword("LIVENODES", "Yes");
    EXPECT_EQ(fakekit::transcript(),
              head + noderow(1, "Ann Caller", "Entering A message") +
                  noderow(2, "Waiting for a caller", "") + foot + "<key><key>" +
                  goodbye);
}

TEST_F(Menu, UnreachableWorkDirectoryEndsBeforeTheMenu) {
    mworkdrive = 0;
    EXPECT_EQ(run(" "), 1);
    EXPECT_EQ(fakekit::transcript().find("<cls>"), std::string::npos);
}

} // namespace
