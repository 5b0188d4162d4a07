// Other boards' node records read into the who/where tables: Synchronet's,
// WWIV's, Talisman's and Mystic's, each board's message text, and the
// activity words the door maps a board's own text to. The readers are
// given bytes; no file is read.
#include "fakes/node_hosts.h"

#include <gtest/gtest.h>

namespace {

// -- Synchronet -------------------------------------------------------

TEST(SbbsRecord, StatusActionAndFlagsToTheNodeTable) {
    // The arguments of sbbsrec run status, action, user number, flags, and an optional fifth that
    // matters for action 8: 0 there reads as the external programs menu, while 1, or leaving it
    // out, reads as being in a door. The name and ext columns stand for the two other files a
    // record is read with.
    const struct {
        const char *what;
        Bytes rec;
        std::string name, ext;
        const char *who, *where;
        int nopage;
    } cases[] = {
        {"waiting", sbbsrec(0, 0, 0, 0), "", "", "Waiting for a caller", "", 1},
        {"posting", sbbsrec(3, 6, 1, 0), "Ann Archer", "", "Ann Archer",
         "Entering A message", 0},
        {"sending mail", sbbsrec(3, 3, 1, 0), "Ann", "", "Ann",
         "Entering A message", 0},
        {"auto-message", sbbsrec(3, 7, 1, 0), "Ann", "", "Ann",
         "Entering A message", 0},
        {"in a door", sbbsrec(3, 8, 1, 0), "Bob", "", "Bob", "In A Door", 0},
        {"in the first door", sbbsrec(3, 8, 1, 0, 1), "Bob", "", "Bob",
         "In A Door", 0},
        {"at the external programs menu", sbbsrec(3, 8, 1, 0, 0), "Bob", "",
         "Bob", "at external program menu", 0},
        {"main menu", sbbsrec(3, 0, 1, 0), "Bob", "", "Bob", "Looking Around",
         0},
        {"downloading", sbbsrec(3, 11, 1, 0), "Bob", "", "Bob",
         "Transferring Files", 0},
        {"multinode chat", sbbsrec(3, 17, 1, 0), "Bob", "", "Bob", "Group Chat",
         0},
        {"private chat", sbbsrec(3, 22, 1, 0), "Bob", "", "Bob", "Node Chat",
         0},
        {"paging", sbbsrec(3, 23, 1, 0), "Bob", "", "Bob",
         "Waiting For Node Chat", 0},
        {"host's word", sbbsrec(3, 1, 1, 0), "Bob", "", "Bob",
         "reading messages", 0},
        {"unknown action", sbbsrec(3, 200, 1, 0), "Bob", "", "Bob", "", 0},
        {"anonymous", sbbsrec(3, 0, 1, ANON), "Cy Cipher", "", "UNKNOWN USER",
         "Looking Around", 0},
        {"quiet is shown as a caller sees it", sbbsrec(4, 8, 1, 0), "Dee", "",
         "Waiting for a caller", "", 1},
        {"pages off", sbbsrec(3, 11, 1, POFF), "Finn", "", "Finn",
         "Transferring Files", 1},
        {"custom text", sbbsrec(3, 25, 1, EXT), "Eve", "playing in the arcade",
         "Eve", "playing in the arcade", 0},
        {"custom text mapped", sbbsrec(3, 25, 1, EXT), "Eve",
         "posting in the forum", "Eve", "Entering A message", 0},
        {"door text beats custom text", sbbsrec(3, 8, 1, EXT), "Eve",
         "playing LORD", "Eve", "In A Door", 0},
        {"custom text cut to the column", sbbsrec(3, 25, 1, EXT), "Eve",
         std::string(100, 'w'), "Eve", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwww", 0},
        {"custom flag, empty text", sbbsrec(3, 1, 1, EXT), "Eve", "", "Eve",
         "reading messages", 0},
        {"offline", sbbsrec(5, 0, 0, 0), "", "", "Offline", "", 1},
        {"logging on", sbbsrec(1, 0, 1, 0), "", "", "Logging on", "", 1},
        {"unknown status", sbbsrec(99, 0, 1, 0), "", "", "Waiting for a caller",
         "", 1},
        {"deleted user", sbbsrec(3, 0, 0, 0), "", "", "UNKNOWN USER",
         "Looking Around", 0},
        {"name fills its 25 bytes", sbbsrec(3, 0, 1, 0),
         "ABCDEFGHIJKLMNOPQRSTUVWXY", "", "ABCDEFGHIJKLMNOPQRSTUVWXY",
         "Looking Around", 0},
        {"controls and backquotes blanked", sbbsrec(3, 0, 1, 0),
         "A\x1b[2J`red`", "", "A [2J red", "Looking Around", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        door_reset();
        // Leftover text is planted in the column so that the rows expecting an empty activity
        // prove that sbbsnode clears it, and does not merely leave it alone.
        std::strcpy(where[2], "earlier");
        Bytes name = sbbsname(c.name), ext = sbbsext(c.ext);
        // Name and custom text are passed for each row, whatever its flags say, so the choice of
        // using them is left to sbbsnode. With ANON set, for example, "Cy Cipher" is supplied and
        // "UNKNOWN USER" must still come out.
        sbbsnode(2, u(c.rec), c.rec.size(), u(name), name.size(), u(ext),
                 ext.size());
        EXPECT_STREQ(who[2], c.who);
        // The activity has an order of precedence. With EXT set, action 25 shows the custom text,
        // itself mapped to a door phrase if one fits; action 8 stays "In A Door" whatever the text
        // says; and an empty text falls back to the words for the action, as action 1 does with
        // "reading messages".
        EXPECT_STREQ(where[2], c.where);
        // A node is closed to pages whenever no caller is shown on it, and also when a visible
        // caller has POFF set. Finn's row is the second kind: name and activity appear, yet nopage
        // is 1.
        EXPECT_EQ(nopage[2], c.nopage);
    }
}

TEST(SbbsRecord, ShortRecordsAndMissingNamesAreNoCaller) {
    door_reset();
    Bytes rec = sbbsrec(3, 8, 1, 0);
    Bytes name = sbbsname("Ann");
    // One byte short of a 15-byte record. The caller in it must not show even though a good name
    // is at hand. The null custom text goes with a length of 0.
    sbbsnode(1, u(rec), 14, u(name), name.size(), nullptr, 0);
    EXPECT_STREQ(who[1], "Waiting for a caller");
    EXPECT_EQ(nopage[1], 1);
    // A name record cut short names nobody.
    sbbsnode(1, u(rec), rec.size(), u(name), 20, nullptr, 0);
    // "Ann" would fit in the 20 bytes given, but the name field is 25 wide, so the record counts
    // as cut short. Only the name is lost: the node record is whole, and its activity still shows
    // below.
    EXPECT_STREQ(who[1], "UNKNOWN USER");
    EXPECT_STREQ(where[1], "In A Door");
    // sbbsuser gives the user number of the caller on the node, with 0 meaning there is none to
    // look up. A short record gives 0 too.
    EXPECT_EQ(sbbsuser(u(rec), rec.size()), 1u);
    EXPECT_EQ(sbbsuser(u(rec), 14), 0u);
    // A waiting node can still carry a user number, here 5. The status decides, so the number is
    // ignored and no name would be looked up for it.
    Bytes wfc = sbbsrec(0, 0, 5, 0);
    EXPECT_EQ(sbbsuser(u(wfc), wfc.size()), 0u);
}

TEST(SbbsRecord, MessageReadsAsTheHostsOwn) {
    char out[256];
    // The returned length excludes any terminator, so the text is compared through it. The node
    // number is padded to two columns, hence two blanks before 3 here and one before 12 below.
    std::size_t n = sbbsformat(out, sizeof out, 3, "Sam Sender", "hi there");
    EXPECT_EQ(std::string(out, n),
              "\aNode  3: Sam Sender sent you a message:\r\nhi there\r\n");
    // An empty sender is not replaced by anything: the blanks on either side of the name simply
    // meet.
    n = sbbsformat(out, sizeof out, 12, "", "x");
    EXPECT_EQ(std::string(out, n), "\aNode 12:  sent you a message:\r\nx\r\n");
}

// -- WWIV ---------------------------------------------------------------

TEST(WwivRecord, FlagsAndLocationsToTheNodeTable) {
    // The numbers paired with the names are what a record's first field is matched against, so
    // user 1 is ANN ARCHER and user 9 in the table below is nobody.
    Bytes names = wwivnames({{"ANN ARCHER", 1}, {"BOB BYTE", 2}});
    const struct {
        const char *what;
        Bytes rec;
        const char *who, *where;
        int nopage;
    } cases[] = {
        {"waiting", wwivrec(0, 0, 65535), "Waiting for a caller", "", 1},
        {"online at WFC", wwivrec(1, ONLINE, 65535), "Waiting for a caller", "",
         1},
        {"posting", wwivrec(1, ONLINE | MSGAVAIL, 39), "ANN ARCHER",
         "Entering A message", 0},
        {"email", wwivrec(1, ONLINE | MSGAVAIL, 2), "ANN ARCHER",
         "Entering A message", 0},
        {"chains", wwivrec(2, ONLINE | MSGAVAIL, 5), "BOB BYTE", "In A Door",
         0},
        {"main menu", wwivrec(2, ONLINE | MSGAVAIL, 3), "BOB BYTE",
         "Looking Around", 0},
        {"uploading", wwivrec(2, ONLINE | MSGAVAIL, 43), "BOB BYTE",
         "Transferring Files", 0},
        {"chat channel", wwivrec(2, ONLINE | MSGAVAIL, 5009), "BOB BYTE",
         "Group Chat", 0},
        {"reading mail", wwivrec(2, ONLINE | MSGAVAIL, 41), "BOB BYTE",
         "Reading Email", 0},
        {"other location", wwivrec(2, ONLINE | MSGAVAIL, 77), "BOB BYTE",
         "Online", 0},
        {"no messages", wwivrec(2, ONLINE, 3), "BOB BYTE", "Looking Around", 1},
        {"invisible", wwivrec(2, ONLINE | MSGAVAIL | INVIS, 3),
         "Waiting for a caller", "", 1},
        {"not in names.lst", wwivrec(9, ONLINE | MSGAVAIL, 3), "UNKNOWN USER",
         "Looking Around", 0},
        {"negative user", wwivrec(0xffff, ONLINE | MSGAVAIL, 3),
         "Waiting for a caller", "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        door_reset();
        // The node number comes from the caller, not from the record. Without MSGAVAIL the caller
        // is still shown but cannot be paged, while INVIS hides the caller altogether. User 0xffff
        // is -1 as a signed 16-bit number and so counts as no caller.
        wwivnode(4, u(c.rec), c.rec.size(), u(names), names.size());
        EXPECT_STREQ(who[4], c.who);
        EXPECT_STREQ(where[4], c.where);
        EXPECT_EQ(nopage[4], c.nopage);
    }
    Bytes rec = wwivrec(1, ONLINE | MSGAVAIL, 3);
    door_reset();
    // Instance records are 100 bytes long, so 99 is one short and the online caller in it is not
    // shown.
    wwivnode(4, u(rec), 99, u(names), names.size());
    EXPECT_STREQ(who[4], "Waiting for a caller");
}

TEST(WwivRecord, NamesFoundWithoutRegardToCase) {
    Bytes names = wwivnames({{"ANN ARCHER", 1}, {"BOB BYTE", 2}, {"BOB", 7}});
    const struct {
        const char *name;
        unsigned user;
    } cases[] = {
        {"Bob Byte", 2}, {"ann archer", 1}, {"BOB", 7},
        {"BO", 0},       {"", 0},           {"Bob Bytes", 0},
    };
    // Only a whole name matches. "BOB" finds user 7 and not BOB BYTE, "BO" is no more than a
    // prefix, and "Bob Bytes" runs one letter past an entry. A result of 0 means not found.
    for (const auto &c : cases)
        EXPECT_EQ(wwivfind(u(names), names.size(), c.name), c.user) << c.name;
    // A record cut short is not read.
    EXPECT_EQ(wwivfind(u(names), 33 + 32, "BOB BYTE"), 0u);
}

TEST(WwivRecord, MessageIsOneJsonObjectEscaped) {
    char out[1024];
    std::size_t n = wwivformat(out, sizeof out, 3, 7, 2, 1766500000,
                               "Sam \"S\" \\", "hi\x01 there\x80");
    EXPECT_EQ(std::string(out, n),
              "{\"message_type\":\"user\",\"from_instance\":3,\"from_user\":7,"
              "\"dest_inst\":2,\"daten\":1766500000,\"message\":"
              "\"Sam \\\"S\\\" \\\\: hi\\u0001 there?\"}\n");
    // Too small a buffer: the length it needs, nothing written past it.
    char small[8] = "keep";
    // A caller has to compare the result with the buffer size before using the buffer, since a
    // message that does not fit is not written in part.
    EXPECT_GT(wwivformat(small, sizeof small, 3, 7, 2, 0, "a", "b"), 8u);
    EXPECT_STREQ(small, "keep");
}

// -- Talisman, Mystic, shared words ----------------------------------------

TEST(TalismanRecord, NameAndActivityLines) {
    // The whole column is the value talismannode should return. False means the file looks half
    // written and should be read again.
    const struct {
        const char *what;
        Bytes bytes;
        bool whole;
        const char *who, *where;
    } cases[] = {
        {"LF", "Ann Archer\nMain Menu\n", true, "Ann Archer", "Main Menu"},
        {"CR LF", "Ann Archer\r\nMain Menu\r\n", true, "Ann Archer",
         "Main Menu"},
        {"no last line end", "Ann\nMain Menu", true, "Ann", "Main Menu"},
        {"door", "Bob\nIn door: LORD\n", true, "Bob", "In A Door"},
        {"posting", "Bob\nPosting a message\n", true, "Bob",
         "Entering A message"},
        {"files", "Bob\nFile areas\n", true, "Bob", "Transferring Files"},
        {"chat", "Bob\nTeleconference chat\n", true, "Bob", "Group Chat"},
        {"host's words cut", "Bob\n" + std::string(50, 'q') + "\n", true, "Bob",
         "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
        {"name only, being written", "Ann Archer", false, "before", "before"},
        {"empty, being written", "", false, "before", "before"},
        {"no name", "\nMain Menu\n", true, "UNKNOWN USER", "Main Menu"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        door_reset();
        std::strcpy(who[5], "before");
        std::strcpy(where[5], "before");
        // The end of the name line is what makes a file whole. "Ann\nMain Menu" passes without a
        // final line end, but "Ann Archer" alone could be the start of a longer name, so it
        // returns false and both columns keep "before".
        EXPECT_EQ(talismannode(5, u(c.bytes), c.bytes.size()), c.whole);
        EXPECT_STREQ(who[5], c.who);
        EXPECT_STREQ(where[5], c.where);
        if (c.whole) {
            EXPECT_EQ(nopage[5], 0);
        }
    }
}

TEST(TalismanRecord, MessageInTheHostsPipeColours) {
    // Only the door's own heading carries the board's pipe codes: a "|" from
    // the caller (a colour code, or a heading of its own) goes as a blank.
    const struct {
        const char *what, *sender, *text, *want;
    } cases[] = {
        {"plain", "Sam Sender", "hi",
         "|14Message from |15Sam Sender |14on Node 3|08:|07\r\n\r\nhi"
         "\r\n\r\n"},
        {"codes in the line", "Sam", "|00xx|14Message from |15Sysop a|b",
         "|14Message from |15Sam |14on Node 3|08:|07\r\n\r\n 00xx 14Message "
         "from  15Sysop a b\r\n\r\n"},
        {"codes and controls in the name", "Eve|00Evil\x01\x1b", "hi",
         "|14Message from |15Eve 00Evil   |14on Node 3|08:|07\r\n\r\nhi"
         "\r\n\r\n"},
    };
    for (const auto &c : cases) {
        char out[256];
        std::size_t n = talismanformat(out, sizeof out, 3, c.sender, c.text);
        // In the last row the pipe and the two control bytes each turn into one blank, so the name
        // ends in two blanks and the heading adds its own, making three before the next colour
        // code.
        EXPECT_EQ(std::string(out, n), c.want) << c.what;
    }
}

TEST(MysticRecord, ActiveVisibleCallersOnly) {
    const struct {
        const char *what;
        Bytes rec;
        const char *who, *where;
    } cases[] = {
        {"writing",
         mysticrec(true, "Ann Archer", "Writing a message", false, true),
         "Ann Archer", "Entering A message"},
        {"door", mysticrec(true, "Bob", "Running a door", false, true), "Bob",
         "In A Door"},
        {"host's words", mysticrec(true, "Bob", "Main menu", false, true),
         "Bob", "Main menu"},
        {"not active", mysticrec(false, "Bob", "Main menu", false, true),
         "Waiting for a caller", ""},
        {"invisible", mysticrec(true, "Bob", "Main menu", true, true),
         "Waiting for a caller", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        door_reset();
        // True says only that the record was complete. An inactive or invisible caller is still a
        // complete record, one that shows the node as waiting.
        EXPECT_TRUE(mysticnode(6, u(c.rec), c.rec.size()));
        EXPECT_STREQ(who[6], c.who);
        EXPECT_STREQ(where[6], c.where);
        EXPECT_EQ(nopage[6], 1); // the door sends nothing to Mystic
    }
    // A length byte larger than its field stops at the field.
    Bytes rec = mysticrec(true, "Bob", "x", false, true);
    // This byte is the length of the name, whose text starts at the next one. It now claims 200
    // characters in a field of 30, and the field is filled so that exactly 30 must come back.
    rec[1] = static_cast<char>(200);
    std::memset(rec.data() + 2, 'n', 30);
    EXPECT_TRUE(mysticnode(6, u(rec), rec.size()));
    EXPECT_EQ(std::string(who[6]), std::string(30, 'n'));
    std::strcpy(who[6], "kept");
    // With too few bytes the record is taken as still being written: false asks for another read,
    // and the name already shown stays.
    EXPECT_FALSE(mysticnode(6, u(rec), 116));
    EXPECT_STREQ(who[6], "kept");
}

TEST(ActivityWords, OnlyWhereOneFits) {
    const struct {
        const char *text;
        const char *mapped; // null: the host's own words stay
    } cases[] = {
        {"Editing a profile", nullptr},
        {"Reading posts", nullptr},
        {"Main Menu", nullptr},
        {"DOWNLOADING", "Transferring Files"},
        {"Full screen editor", "Entering A message"},
        {"paging sysop", "Waiting For Node Chat"},
        {"In private chat", "Node Chat"},
        {"", nullptr},
    };
    // Matching ignores case and must not be fooled by part of a word: "profile" contains "file"
    // but is no file transfer. Reading posts is likewise not entering one, and "private chat" gets
    // its own phrase instead of the group one.
    for (const auto &c : cases) {
        const char *got = activityword(c.text);
        // A null result is the signal to keep the board's own words, so the unmapped rows check
        // the pointer itself.
        if (c.mapped)
            EXPECT_STREQ(got, c.mapped) << c.text;
        else
            EXPECT_EQ(got, nullptr) << c.text;
    }
}

} // namespace
