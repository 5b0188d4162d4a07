// The four status-line styles: each shows the caller's details (the
// character set among them) on row 24 and every sysop key of the one
// hot-key table on row 25, in 80 columns.
#include "kit/keys/hot_keys.h"
#include "kit/screen/status_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Folds ASCII letters only and leaves other bytes alone, so one set of expected words matches
// styles that print in mixed case and styles that print in capitals.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

constexpr ODStatusStyle styles[] = {
    ODStatusStyle::standard,
    ODStatusStyle::remoteaccess,
    ODStatusStyle::wildcat,
    ODStatusStyle::pcboard,
};

// The tests look for these very values in the rows, so a change here must be made in their
// expected texts too. Tests that need other values alter their own copy.
StatusInfo sample() {
    StatusInfo i;
    i.user_name = "Ann Lee";
    i.location = "Quorvale";
    i.node = 3;
    i.minutes_left = 47;
    i.security = 120;
    i.line = "38400 bps";
    i.display = "AVATAR";
    return i;
}

TEST(StatusLine, EveryStyleShowsTheCallerAndEveryHotKey) {
    std::set<std::string> distinct;
    for (ODStatusStyle style : styles) {
        SCOPED_TRACE(static_cast<int>(style));
        std::string row24 = status_row_caller(style, sample());
        std::string row25 = status_row_keys(style);
        EXPECT_EQ(row24.size(), 80u);
        EXPECT_EQ(row25.size(), 80u);
        std::string caller = upper(row24);
        for (const char *part :
             {"ANN LEE", "QUORVALE", "3", "47", "120", "38400 BPS", "AVATAR"})
            EXPECT_NE(caller.find(part), std::string::npos)
                << part << " in " << row24;
        std::string keys = upper(row25);
        for (const HotKeyEntry &e : hot_key_table()) {
            // An entry with an alt_letter is looked up by that one character, the others by the
            // text of their key.
            std::string key = e.alt_letter ? std::string(1, e.alt_letter)
                                           : std::string(e.key);
            // Only the legend from its second character on has to appear as written. A legend must
            // not be empty, because substr(1) would throw on it.
            std::string legend = upper(e.legend).substr(1);
            std::size_t at = keys.find(legend);
            EXPECT_NE(at, std::string::npos) << e.legend << " in " << row25;
            // Searching backwards from the legend's position demands that the key stands at or
            // before its legend, not merely somewhere on the row.
            EXPECT_NE(keys.rfind(upper(key), at), std::string::npos)
                << e.key << " in " << row25;
        }
        // A set drops duplicates, so four styles times two rows give 8 only if no row equals
        // another, whether of the same style or not.
        distinct.insert(row24);
        distinct.insert(row25);
    }
    EXPECT_EQ(distinct.size(), 8u); // each style its own design
}

TEST(StatusLine, LongNamesGiveWayToTheFigures) {
    StatusInfo i = sample();
    i.user_name = std::string(35, 'N');
    i.location = std::string(25, 'L');
    i.minutes_left = 1234;
    for (ODStatusStyle style : styles) {
        std::string row = status_row_caller(style, i);
        EXPECT_EQ(row.size(), 80u);
        EXPECT_NE(row.find("1234"), std::string::npos) << row;
        EXPECT_NE(row.find("120"), std::string::npos) << row;
        // At least RemoteAccess's 20 columns of the name, the last the mark
        // of the cut.
        EXPECT_NE(row.find(std::string(19, 'N') + "\xaf"), std::string::npos)
            << row;
    }
}

// A name or a location too long for its room ends at a whole word and is
// marked as cut ("»", CP437 0xAF); a first word longer than the room left
// for it is cut in it, so some of it still shows; what fits is left whole.
TEST(StatusLine, WhatIsCutEndsAtAWordAndIsMarked) {
    struct {
        ODStatusStyle style;
        const char *name;
        const char *location;
        const char *shows;
    } cases[] = {
        // 25 columns beside the standard figures
        {ODStatusStyle::standard, "Ann Lee", "Lantern Sector",
         " Ann Lee of Lantern\xaf      Sec 120"},
        {ODStatusStyle::standard, "Ann Lee", "Wolverhamptonshire",
         " Ann Lee of Wolverhampto\xaf Sec 120"},
        {ODStatusStyle::standard, "Ann Lee", "Lantern Secto",
         " Ann Lee of Lantern Secto Sec 120"},
        {ODStatusStyle::standard, "Alexandra Montgomery Smythe", "Quorvale",
         " Alexandra Montgomery\xaf    Sec 120"},
        // RemoteAccess's fixed fields: 20 for the name, 12 for the place
        {ODStatusStyle::remoteaccess, "Ann Lee", "Lantern Sector",
         " Ann Lee              Lantern\xaf     Lvl:"},
        {ODStatusStyle::remoteaccess, "Ann Lee", "Lantern Sect",
         " Ann Lee              Lantern Sect Lvl:"},
        {ODStatusStyle::remoteaccess, "Alexandra Montgomery Smythe", "Qv",
         " Alexandra\xaf           Qv           Lvl:"},
        // 41 and 44 columns
        {ODStatusStyle::wildcat, "Ann Lee", "Lantern Sector Seven Eight",
         " Node 3: Ann Lee (Lantern Sector Seven\xaf  38400"},
        {ODStatusStyle::pcboard, "Ann Lee", "Lantern Sector Seven Eight Nine",
         " (3) ANN LEE - LANTERN SECTOR SEVEN EIGHT\xaf  SEC(120)"},
    };
    for (const auto &c : cases) {
        StatusInfo i = sample();
        i.user_name = c.name;
        i.location = c.location;
        std::string row = status_row_caller(c.style, i);
        EXPECT_EQ(row.size(), 80u) << row;
        EXPECT_EQ(row.rfind(c.shows, 0), 0u) << "\n" << row << "\n" << c.shows;
    }
}

TEST(StatusLine, StandardStyleKeepsItsLabels) {
    std::string row = status_row_caller(ODStatusStyle::standard, sample());
    EXPECT_NE(row.find(" Ann Lee of Quorvale"), std::string::npos) << row;
    EXPECT_NE(row.find("Node 3 "), std::string::npos) << row;
    // The blanks before 47 are part of the expectation, so a change in the padding of the minutes
    // fails here.
    EXPECT_NE(row.find("Time left:   47 min"), std::string::npos) << row;
}

// The caller's character set, where there is one, beside the display.
TEST(CallerCharset, StatusLineNamesTheSetInEveryStyle) {
    StatusInfo i = sample();
    i.line = "telnet";
    i.display = "ANSI";
    // In the remoteaccess cases one field serves for both facts: UTF-8 takes the place of ANSI,
    // while CP437 leaves ANSI standing. The standard and pcboard cases show the display and then
    // the set, and a null set leaves no gap.
    struct {
        ODStatusStyle style;
        const char *charset;
        const char *shows;
    } cases[] = {
        {ODStatusStyle::standard, "UTF-8", "telnet ANSI UTF-8  Time left"},
        {ODStatusStyle::standard, "CP437", "telnet ANSI CP437  Time left"},
        {ODStatusStyle::standard, nullptr, "telnet ANSI  Time left"},
        {ODStatusStyle::wildcat, "UTF-8", "telnet ANSI UTF-8  Sec 120"},
        {ODStatusStyle::pcboard, "UTF-8", "TELNET ANSI UTF-8  TIME(47)"},
        {ODStatusStyle::pcboard, "CP437", "TELNET ANSI CP437  TIME(47)"},
        {ODStatusStyle::remoteaccess, "UTF-8", "telnet     UTF-8  Left:  47"},
        {ODStatusStyle::remoteaccess, "CP437", "telnet     ANSI   Left:  47"},
    };
    for (const auto &c : cases) {
        // The one StatusInfo is reused, so the set is assigned on each pass, null included, or the
        // previous case's would linger.
        i.charset = c.charset;
        std::string row = status_row_caller(c.style, i);
        EXPECT_EQ(row.size(), 80u) << row;
        EXPECT_NE(row.find(c.shows), std::string::npos)
            << c.shows << " in \"" << row << "\"";
        EXPECT_TRUE(row.find("Ann Lee") != std::string::npos ||
                    row.find("ANN LEE") != std::string::npos)
            << row;
    }
}

} // namespace
