// The kit's words: ASCII case folding, the word tables a host program may
// rename, and colour descriptions read with or without the host's words.
#include "dos/ascii.h"
#include "kit/base/colour_words.h"
#include "kit/base/word_table.h"
#include "kit/config/colour_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(AsciiWords, OnlyAsciiLettersFold) {
    struct {
        char c, upper, lower;
    } cases[] = {
        {'a', 'A', 'a'},
        {'z', 'Z', 'z'},
        {'A', 'A', 'a'},
        {'Z', 'Z', 'z'},
        {'`', '`', '`'},
        {'{', '{', '{'},
        {'@', '@', '@'},
        {'[', '[', '['},
        {'5', '5', '5'},
        {'\0', '\0', '\0'},
        // Latin-1 e acute and E acute, CP437 a umlaut: never folded.
        {'\xe9', '\xe9', '\xe9'},
        {'\xc9', '\xc9', '\xc9'},
        {'\x84', '\x84', '\x84'},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(ascii_upper(k.c), k.upper) << int(k.c);
        EXPECT_EQ(ascii_lower(k.c), k.lower) << int(k.c);
    }
    EXPECT_EQ(ascii_upper(std::string("Door\xe9 dir-2")), "DOOR\xe9 DIR-2");
}

TEST(AsciiWords, SameAndStartsWith) {
    struct {
        const char *a, *b;
        bool same, starts;
    } cases[] = {
        {"DoorDir", "DOORDIR", true, true},
        {"doordir", "DoorDir", true, true},
        {"DoorDirs", "DoorDir", false, true},
        {"Door", "DoorDir", false, false},
        {"abc", "abd", false, false},
        {"", "", true, true},
        {"COM2", "com", false, true},
        {"\xe9t\xe9", "\xc9T\xc9", false, false},
        {"[", "{", false, false}, // 0x5B and 0x7B are no letters
    };
    for (const auto &k : cases) {
        EXPECT_EQ(ascii_same(k.a, k.b), k.same) << k.a << " / " << k.b;
        EXPECT_EQ(ascii_starts_with(k.a, k.b), k.starts) << k.a << " / " << k.b;
    }
    // A NUL inside is a byte like any other.
    EXPECT_FALSE(ascii_same(std::string_view("ab\0", 3), "ab"));
}

struct Row {
    std::string_view word;
    int id;
};
constexpr Row rows[] = {{"Node", 1}, {"BBSDir", 2}, {"DoorDir", 3}};

TEST(WordTable, TheHostsWordStandsInForTheKits) {
    char host[3][8] = {};
    std::strcpy(host[0], "Knoten");
    struct {
        const char *word;
        int id; // 0: none
    } cases[] = {
        {"KNOTEN", 1}, {"knoten", 1},  {"Node", 0}, // the kit's word is gone
        {"bbsdir", 2}, {"DOORDIR", 3}, {"Door", 0}, {"", 0},
    };
    for (const auto &k : cases) {
        const Row *r = word_find(k.word, rows, &host);
        EXPECT_EQ(r ? r->id : 0, k.id) << k.word;
    }
    // No host table: the kit's own words.
    const Row *r = word_find("NODE", rows, static_cast<char(*)[3][8]>(nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 1);
}

TEST(WordTable, AHostEntryThatFillsItsSlotEndsThere) {
    char host[3][8];
    std::memset(host, 'X', sizeof host); // no NUL anywhere
    EXPECT_EQ(word_find("XXXXXXXX", rows, &host), &rows[0]);
    EXPECT_EQ(word_find("XXXXXXXXX", rows, &host), nullptr);
}

TEST(WordTable, FillLeavesTheHostsWords) {
    char host[3][8] = {};
    std::strcpy(host[1], "Bretter");
    word_fill(rows, host);
    EXPECT_STREQ(host[0], "Node");
    EXPECT_STREQ(host[1], "Bretter");
    // Cut to the slot, terminated.
    EXPECT_STREQ(host[2], "DoorDir");
    char small[3][4] = {};
    word_fill(rows, small);
    EXPECT_STREQ(small[0], "Nod");
    EXPECT_STREQ(small[1], "BBS");
}

class HostColourWords : public ::testing::Test {
  protected:
    decltype(ODControl::config_colour_words) saved;
    void SetUp() override {
        std::memcpy(saved, od_control.config_colour_words, sizeof saved);
        std::memset(od_control.config_colour_words, 0, sizeof saved);
        colour_fill_words(od_control);
    }
    void TearDown() override {
        std::memcpy(od_control.config_colour_words, saved, sizeof saved);
    }
};

// door.cfg's colours are read with the host's words; od_printf's in-line
// codes with the kit's own.
TEST_F(HostColourWords, ConfigurationReadsTheHostsWordsInLineCodesDoNot) {
    std::strcpy(od_control.config_colour_words[4], "ROT");
    std::strcpy(od_control.config_colour_words[10], "HELL");
    struct {
        const char *words;
        int config, in_line;
    } cases[] = {
        {"rot", 0x04, 0x07},
        {"red", 0x07, 0x04},
        {"hell rot on blue", 0x1C, 0x01},
        {"bright red", 0x07, 0x0C},
        {"yellow on rot", 0x46, 0x06},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(od_color_config(k.words), k.config) << k.words;
        EXPECT_EQ(colour_from_words(k.words), k.in_line) << k.words;
    }
}

// A host's word is the whole word: a longer one that starts with it is
// another word, also when the host's word fills its slot.
TEST_F(HostColourWords, AHostsWordMatchesOnlyWhole) {
    std::string word32(32, 'Q');
    std::strcpy(od_control.config_colour_words[1], word32.c_str());
    struct {
        std::string words;
        int attr;
    } cases[] = {
        {word32, 0x01},
        {word32 + "Q", 0x07},
        {word32 + std::string(20, 'Q'), 0x07},
        {std::string(31, 'Q'), 0x07},
        {"red " + word32, 0x14},
    };
    for (const auto &k : cases)
        EXPECT_EQ(od_color_config(k.words.c_str()), k.attr) << k.words;

    // Filled to its last byte, no NUL: the word ends with its slot and never
    // runs on into the next one ("GREEN").
    std::memset(od_control.config_colour_words[1], 'Q',
                sizeof od_control.config_colour_words[1]);
    std::string word33(33, 'Q');
    EXPECT_EQ(od_color_config(word33.c_str()), 0x01);
    EXPECT_EQ(od_color_config((word33 + "GREEN").c_str()), 0x07);
}

} // namespace
