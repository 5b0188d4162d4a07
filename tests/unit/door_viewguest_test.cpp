// Guest registry viewer: which guest a search finds, and the entry screen.
#include "common/tables.h"
#include "dos/dos.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"
#include "features/features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char prompt[] =
    "Enter node # or search string for guest that you would like to view: "
    "\n\r<color 11,0>";

class ViewGuest : public DoorBoard {
  protected:
    const fs::path gr = fs::path("BBS") / "GR"; // under the root

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DoorBoard::SetUp());
        fs::create_directories(root / gr);
        fs::create_directory(root / "MWORK");
        // The node scan leaves the main work directory current.
        ASSERT_EQ(dos_chdir("\\MWORK"), 0);
        std::strcpy(grdir, "C:\\BBS\\GR");
        for (int n = 1; n <= 8; ++n)
            std::strcpy(who[n], "Waiting for a caller");
        std::strcpy(who[2], "JOHN SMITH");
    }

    void guests(const std::vector<std::string> &names) {
        std::string b;
        b += static_cast<char>(names.size());
        b += '\0';
        b += slot("", 40);
        for (const auto &n : names)
            b += slot(n, 40);
        put(gr / "GUEST.USR", b);
    }
    // Labels "Lk" in gr.que; guest i's answers "Gi-k" in user<i>.
    void registry(int nguests) {
        std::string q(2511, '\0');
        for (int k = 0; k < 31; ++k)
            q += slot("L" + std::to_string(k), 16);
        put(gr / "GR.QUE", q);
        for (int i = 1; i <= nguests; ++i) {
            std::string a = "..";
            for (int k = 0; k < 31; ++k)
                a +=
                    slot("G" + std::to_string(i) + "-" + std::to_string(k), 71);
            put(gr / ("USER" + std::to_string(i)), a);
        }
    }
    // The title line of the entry the viewer drew, or "" when it drew none.
    static std::string title() {
        const std::string &t = fakekit::transcript();
        auto at = t.find("<cursor 1,20>");
        if (at == std::string::npos) return "";
        auto end = t.find(" \n\r", at);
        return t.substr(at + 13, end - at - 13);
    }
};

TEST_F(ViewGuest, SearchFindsFirstMatch) {
    guests({"Alice Brown", "John Smith", "Mary Smithers", "Bob"});
    registry(4);
    struct Case {
        const char *typed;
        const char *shown; // guest whose entry is drawn
    } cases[] = {
        {"smi", "John Smith"}, // fragment, any case, first match only
        {"SMITHERS", "Mary Smithers"},
        {"2", "John Smith"},  // node 2's caller
        {"x", "Alice Brown"}, // one non-digit: empty string, guest 1
        {"9", "Alice Brown"}, // no such node
        {"0", "Alice Brown"},
        {"", "Alice Brown"},
        {"ob", "Bob"}, // past the guests that do not match
    };
    for (const auto &c : cases) {
        fakekit::reset();
        fakekit::push_keys(std::string(c.typed) + "\r ");
        viewguest();
        EXPECT_EQ(title(), std::string("Viewing Guest Registry for ") + c.shown)
            << "typed " << c.typed;
    }
}

TEST_F(ViewGuest, NotFoundRepeatsCapitalisedString) {
    guests({"Alice Brown"});
    registry(1);
    struct Case {
        const char *typed;
        const char *repeated;
    } cases[] = {
        {"zed", "ZED"}, {"3", "WAITING FOR A CALLER"}, // idle node
    };
    for (const auto &c : cases) {
        fakekit::reset();
        fakekit::push_keys(std::string(c.typed) + "\r ");
        viewguest();
        const std::string &t = fakekit::transcript();
        std::string tail = t.substr(t.find(">\n\r", t.find("<input")) + 3);
        EXPECT_EQ(tail, std::string("`bright red`Search was unsuccessful.\n\r"
                                    "`bright cyan`") +
                            c.repeated +
                            " `bright red`was not found.\n\r(Press a "
                            "key)\n\r<key>")
            << c.typed;
    }
}

TEST_F(ViewGuest, EntryScreenLayout) {
    guests({"Alice Brown", "John Smith"});
    registry(2);
    fakekit::push_keys("2\r ");
    viewguest();

    std::string expected = prompt;
    expected += "<key><key><input 2>\n\r<cls><color 15,1>";
    expected += std::string(80, ' ');
    expected += "<cursor 1,20>Viewing Guest Registry for John Smith \n\r";
    for (int k : {1,  3,  8,  9,  10, 12, 13, 14, 15, 16,
                  17, 18, 19, 11, 20, 21, 22, 23, 24, 30})
        expected += "<color 1,0>L" + std::to_string(k) + ": <color 15,0>G2-" +
                    std::to_string(k) + "\n\r";
    int row = 2;
    for (int k : {4, 5, 6, 7, 25, 26, 27, 28, 29})
        expected += "<color 1,0><cursor " + std::to_string(row++) + ",54>L" +
                    std::to_string(k) + ": <color 15,0>G2-" +
                    std::to_string(k) + "\n\r";
    expected += "<color 1,0><cursor 23,0><key>";
    EXPECT_EQ(fakekit::transcript(), expected);
}

TEST_F(ViewGuest, FullSlotsEndAtTheirSize) {
    // A name, label and answer that fill their slots without a NUL, each
    // followed by a neighbour that must not run into them.
    std::string b = "\x02";
    b += '\0';
    b += slot("", 40) + std::string(40, 'N') + slot("Next", 40);
    put(gr / "GUEST.USR", b);
    std::string q(2511 + 16, '\0');
    q += std::string(16, 'Q') + slot("after", 16);
    q.resize(3007, '\0');
    put(gr / "GR.QUE", q);
    std::string a(2 + 71, '\0');
    a += std::string(71, 'A') + slot("after", 71);
    a.resize(2203, '\0');
    put(gr / "USER1", a);

    fakekit::push_keys("\r ");
    viewguest();
    const std::string &t = fakekit::transcript();
    EXPECT_EQ(title(), "Viewing Guest Registry for " + std::string(40, 'N'));
    EXPECT_NE(t.find("<color 1,0>" + std::string(16, 'Q') + ": <color 15,0>" +
                     std::string(71, 'A') + "\n\r"),
              std::string::npos);
    EXPECT_EQ(t.find("after"), std::string::npos);
}

TEST_F(ViewGuest, MissingFiles) {
    // No guest list yet: no guests at all, even for an empty search.
    registry(1);
    fakekit::push_keys("\r ");
    viewguest();
    EXPECT_NE(fakekit::transcript().find("Cant open file guest.usr"),
              std::string::npos);
    EXPECT_EQ(title(), "");
    EXPECT_NE(fakekit::transcript().find("Search was unsuccessful"),
              std::string::npos);

    // Loaded once, then removed: the list read before is still searched.
    guests({"Alice Brown", "John Smith"});
    fakekit::reset();
    fakekit::push_keys("\r ");
    viewguest();
    fs::remove(root / gr / "GUEST.USR");
    fakekit::reset();
    fakekit::push_keys("alice\r ");
    viewguest();
    EXPECT_EQ(title(), "Viewing Guest Registry for Alice Brown");

    // A found guest without an answer file: its message, then the menu.
    fakekit::reset();
    fakekit::push_keys("john\r ");
    viewguest();
    const std::string &t = fakekit::transcript();
    EXPECT_EQ(t.substr(t.find("<input john>\n\r") + 14),
              "\n\rSorry, that user file no longer exists!\n\rPress any key "
              "to continue.\n\r<key>");
}

TEST_F(ViewGuest, GuestDirectoryOnCurrentDrive) {
    // A grdir without a drive letter is taken on the current drive.
    guests({"Alice Brown"});
    registry(1);
    std::strcpy(grdir, "\\bbs\\gr");
    fakekit::push_keys("\r ");
    viewguest();
    EXPECT_EQ(title(), "Viewing Guest Registry for Alice Brown");
}

} // namespace
