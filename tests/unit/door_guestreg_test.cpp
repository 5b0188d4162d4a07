// Guest registry loaders on small files in a temporary C: drive.
#include "common/tables.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"
#include "hostdata/hostdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class GuestReg : public DoorBoard {
  protected:
    // The guest count at the head of guest.usr, 16 bits little-endian.
    static std::string count(int n) {
        return {static_cast<char>(n & 0xff),
                static_cast<char>((n >> 8) & 0xff)};
    }
};

bool allzero(const void *p, std::size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST_F(GuestReg, QuestionFileShortZeroesRestMissingKeeps) {
    put("GR.QUE", std::string(3007, 'q'));
    loadquestions();
    EXPECT_EQ(ask[0], 'q');
    EXPECT_EQ(ask[3006], 'q');
    EXPECT_EQ(fakekit::transcript(), "");

    // A shorter file: labels it does not hold are empty, not the old ones.
    put("GR.QUE", std::string(2511, '\0') + slot("Name", 16));
    loadquestions();
    EXPECT_STREQ(reinterpret_cast<const char *>(ask + 2511), "Name");
    EXPECT_TRUE(allzero(ask + 2527, sizeof ask - 2527));

    // Gone: reported with a key wait, the labels loaded before stay.
    fs::remove(root / "GR.QUE");
    fakekit::push_keys(" ");
    loadquestions();
    EXPECT_EQ(fakekit::transcript(),
              "\n\rWarning, Cannot Find Question File!\n\rPress any key to "
              "continue.\n\r<key>");
    EXPECT_STREQ(reinterpret_cast<const char *>(ask + 2511), "Name");
}

TEST_F(GuestReg, GuestCountIsCapped) {
    struct Case {
        int stored;
        int expected;
    } cases[] = {{3, 3}, {999, 999}, {1000, 999}, {32767, 999},
                 {0, 0}, {-1, 0},    {-32768, 0}};
    for (const auto &c : cases) {
        put("guest.usr", count(c.stored) + slot("", 40) + slot("Ann", 40));
        ng = 77;
        loaduser();
        EXPECT_EQ(ng, c.expected) << "stored " << c.stored;
    }
}

TEST_F(GuestReg, GuestListShortZeroesRestMissingKeeps) {
    std::string full = count(3) + slot("", 40) + slot("Ann", 40) +
                       slot("Bob", 40) + slot("Cy", 40);
    put("guest.usr", full);
    EXPECT_EQ(loaduser(), 0);
    EXPECT_EQ(ng, 3);
    EXPECT_STREQ(uname[1], "Ann");
    EXPECT_STREQ(uname[3], "Cy");

    // The file is read from offset 2: slot k is guest k.
    put("guest.usr", count(1) + slot("", 40) + slot("Dee", 40));
    loaduser();
    EXPECT_EQ(ng, 1);
    EXPECT_STREQ(uname[1], "Dee");
    EXPECT_TRUE(allzero(uname[2], sizeof uname - 2 * sizeof uname[0]));

    // Gone: one line, no key wait; the list loaded before stays.
    fs::remove(root / "guest.usr");
    EXPECT_NE(loaduser(), 0);
    EXPECT_EQ(fakekit::transcript(), "\n\rCant open file guest.usr\n\r");
    EXPECT_EQ(ng, 1);
    EXPECT_STREQ(uname[1], "Dee");
}

TEST_F(GuestReg, AnswerFileByNumberShortZeroesMissingKeeps) {
    put("user7", std::string(2203, '7'));
    put("USER12", "xx" + slot("twelve", 71));
    ASSERT_EQ(loadreg(7), 0);
    EXPECT_EQ(ans[2202], '7');

    // Guest 12's shorter file must not show guest 7's answers.
    ASSERT_EQ(loadreg(12), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(ans + 2), "twelve");
    EXPECT_TRUE(allzero(ans + 73, sizeof ans - 73));
    EXPECT_EQ(fakekit::transcript(), "");

    fakekit::push_keys(" ");
    EXPECT_EQ(loadreg(1), -1);
    EXPECT_EQ(fakekit::transcript(),
              "\n\rSorry, that user file no longer exists!\n\rPress any key "
              "to continue.\n\r<key>");
    EXPECT_STREQ(reinterpret_cast<const char *>(ans + 2), "twelve");
}

// The registry's text reaches the caller's screen: control codes in its
// labels, names and answers are blanks, CP437 letters stay.
TEST_F(GuestReg, ControlCodesInTheTextAreBlanked) {
    put("GR.QUE", std::string(2511, '\x05') + slot("Na\x1bme\x7f", 16) +
                      slot("\x8e\x07", 16));
    loadquestions();
    EXPECT_STREQ(reinterpret_cast<const char *>(ask + 2511), "Na me ");
    EXPECT_STREQ(reinterpret_cast<const char *>(ask + 2527), "\x8e ");

    put("guest.usr", count(2) + slot("", 40) + slot("Ann\x05\x1b[6n", 40) +
                         slot("Bob\x1b]0;x\x07", 40));
    loaduser();
    EXPECT_EQ(ng, 2);
    EXPECT_STREQ(uname[1], "Ann  [6n");
    EXPECT_STREQ(uname[2], "Bob ]0;x ");

    put("user1", count(0) + slot("red\x1b[31m\r\n", 71) + slot("ok", 71));
    ASSERT_EQ(loadreg(1), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(ans + 2), "red [31m  ");
    EXPECT_STREQ(reinterpret_cast<const char *>(ans + 73), "ok");
}

} // namespace
