// door.cfg: its line syntax, value forms and keywords, over the file's
// bytes; the colour descriptions; the values held apart; DoorDir.
#include "kit/config/config_file.h"
#include "kit/config/config_start.h"
#include "kit/config/config_values.h"
#include "kit/screen/status_line.h"
#include "kit/session/kit_state.h"

#include "dos/notice.h"
#include "fakes/dos_scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gathers the three objects config_read_text writes into. Returning a new one from each read means
// no setting can carry over from one case to the next.
struct Read {
    ODControl ctl{};
    ConfigHeld held;
    CustomDrop drop;
};

// Weekdays count from Sunday as 0, so Saturday is 6; the calls at the end of the paging test use
// both ends.
constexpr int monday = 1;

// Starts from a zeroed control, so a test that needs preset settings, a callback or a file name
// has to fill its own Read and ConfigSource and call config_read_text itself.
Read read(const std::string &text, int weekday = monday) {
    Read r;
    ConfigSource source;
    source.weekday = weekday;
    config_read_text(text, source, r.ctl, r.held, r.drop);
    return r;
}

TEST(DoorCfg, BlankCommentAndPresenceLines) {
    // A presence keyword counts by being there: its value is not consulted, so "NoFossil No" still
    // sets the flag. The keyword has to match as a whole word, which is why NoFossilPlease sets
    // nothing. Take care when editing the Ctrl-Z row: a hex escape swallows every hex digit after
    // it, and \x1a ends here only because N is not one.
    struct {
        const char *text;
        bool no_fossil;
    } cases[] = {
        {"   nofossil  yes   ; use the UART\n", true},
        {"NoFossil No\n", true},
        {"\tNOFOSSIL\n", true},
        {"; NoFossil\n   \n\n", false},
        {"   ;NoFossil\n", false},
        {"NoFossilPlease\n", false},
        {"Node 3\x1aNoFossil\n", false}, // Ctrl-Z ends the file
    };
    for (auto &c : cases)
        EXPECT_EQ(read(c.text).ctl.no_fossil, c.no_fossil) << c.text;
}

// The flags all start false in a zeroed control, so each can be true only through its own line.
TEST(DoorCfg, OtherPresenceKeywords) {
    Read r = read("LocalMode\nNoFIFO\nSwappingDisable\nSwappingNoEMS\n"
                  "DisableLogging\nNoDTRDisable\n");
    EXPECT_TRUE(r.ctl.force_local);
    EXPECT_TRUE(r.ctl.no_fifo);
    EXPECT_TRUE(r.ctl.swapping_disable);
    EXPECT_TRUE(r.ctl.swapping_no_ems);
    EXPECT_TRUE(r.ctl.disable_logging);
    EXPECT_TRUE(r.ctl.no_dtr_disable);
}

TEST(DoorCfg, TextValuesCutAtCommentsAndToTheirSettings) {
    // Text settings are cut without failing the read: 50 D's become 39 and 40 P's become 32. The
    // semicolon ends SystemName's value, and the blanks and carriage return at the end of a line
    // are not part of a value.
    Read r = read("SystemName The Pub; Grill\r\n"
                  "sysopname   Mara Quill   \r\n"
                  "BBSDir C:\\" +
                  std::string(80, 'B') +
                  "\r\n"
                  "LogFileName door.log\n"
                  "DisableDTR " +
                  std::string(50, 'D') +
                  "\n"
                  "SwappingDir C:\\SWAP\n"
                  "Personality " +
                  std::string(40, 'P') + "\n");
    EXPECT_STREQ(r.held.system_name, "The Pub");
    EXPECT_STREQ(r.held.sysop_name, "Mara Quill");
    // A path is taken whole.
    EXPECT_EQ(std::string(r.ctl.info_path), "C:\\" + std::string(80, 'B'));
    EXPECT_STREQ(r.ctl.log_file_name, "door.log");
    EXPECT_EQ(std::string(r.ctl.disable_dtr), std::string(39, 'D'));
    EXPECT_STREQ(r.ctl.swapping_dir, "C:\\SWAP");
    EXPECT_EQ(std::string(r.ctl.personality), std::string(32, 'P'));
    // Held apart: the settings themselves wait for the start-up.
    EXPECT_STREQ(r.ctl.system_name, "");
}

TEST(DoorCfg, NumbersAndTheirSettings) {
    // Reading starts at the first digit, so N3 gives 3 and -7 gives 7, and a value with no digits
    // gives 0. Node keeps 16 unsigned bits: 65538 - 65536 = 2, while 40000 fits and stays
    // positive.
    struct {
        const char *text;
        int node, max_time;
        std::int32_t forced_baud;
    } cases[] = {
        {"Node\n", 0, 0, 2400},
        {"Node N3\n", 3, 0, 2400},
        {"node -7\n", 7, 0, 2400},
        {"Node 65538\n", 2, 0, 2400},
        {"Node 40000\n", 40000, 0, 2400},
        {"MaximumDoorTime 45 minutes\n", 9, 45, 2400},
        {"LockedBPS 115200\n", 9, 0, 115200},
        {"LockedBPS 1\n", 9, 0, 0},
        {"LockedBPS 0\n", 9, 0, 0},
    };
    for (auto &c : cases) {
        Read r;
        // Presets that differ from what the lines write, so an untouched field can be told from
        // one set to 0: a bare "Node" must turn 9 into 0, and "LockedBPS 0" must turn 2400 into 0.
        r.ctl.node = 9;
        r.ctl.forced_baud = 2400;
        ConfigSource source;
        config_read_text(c.text, source, r.ctl, r.held, r.drop);
        EXPECT_EQ(r.ctl.node, c.node) << c.text;
        EXPECT_EQ(r.ctl.max_time, c.max_time) << c.text;
        EXPECT_EQ(r.ctl.forced_baud, c.forced_baud) << c.text;
    }
}

TEST(DoorCfg, SerialSettings) {
    // Addresses are read as hexadecimal from the first hex digit on, so "none" yields its only
    // one, E, and "3f8h" stops at the h. An IRQ keeps 8 bits (259 - 256 = 3), and 0 and 15 are
    // ignored. A FIFO size other than 1, 4, 8 or 14 becomes 4.
    struct {
        const char *text;
        int port;
        bool port_set;
        int address, irq, fifo;
    } cases[] = {
        {"SerialPort 0\n", 0, true, 0, 0, 0},
        {"SerialPort COM2\n", 2, true, 0, 0, 0},
        {"PortAddress 0x2F8\n", 0, false, 0x2F8, 0, 0},
        {"PortAddress 3f8h\n", 0, false, 0x3F8, 0, 0},
        {"PortAddress \"2E8\"\n", 0, false, 0x2E8, 0, 0},
        {"PortAddress none\n", 0, false, 0xE, 0, 0},
        {"PortAddress xyz\n", 0, false, 0, 0, 0},
        {"PortIRQ 5\n", 0, false, 0, 5, 0},
        {"PortIRQ 15\n", 0, false, 0, 7, 0},
        {"PortIRQ 0\n", 0, false, 0, 7, 0},
        {"PortIRQ 259\n", 0, false, 0, 3, 0},
        {"FIFOTriggerSize 16\n", 0, false, 0, 7, 4},
        {"FIFOTriggerSize 8\n", 0, false, 0, 7, 8},
        {"FIFOTriggerSize 14\n", 0, false, 0, 7, 14},
        {"FIFOTriggerSize 1\n", 0, false, 0, 7, 1},
        {"FIFOTriggerSize 2\n", 0, false, 0, 7, 4},
    };
    for (auto &c : cases) {
        Read r;
        // The rows that expect 7 start at 7, and none of their lines writes 7, so they prove that
        // the IRQ was left alone. The other rows start at 0.
        r.ctl.port_irq = c.irq == 7 ? 7 : 0;
        ConfigSource source;
        config_read_text(c.text, source, r.ctl, r.held, r.drop);
        EXPECT_EQ(r.ctl.forced_port, c.port) << c.text;
        // Port 0 is a valid choice and also the blank value of forced_port, so only this flag
        // shows that a port was given.
        EXPECT_EQ(r.ctl.forced_port_set, c.port_set) << c.text;
        EXPECT_EQ(r.ctl.port_address, c.address) << c.text;
        EXPECT_EQ(r.ctl.port_irq, c.irq) << c.text;
        EXPECT_EQ(r.ctl.fifo_trigger, c.fifo) << c.text;
    }
}

TEST(DoorCfg, PagingHoursForTodayOnly) {
    // Hours are held as minutes after midnight: 8.30 is 8 * 60 + 30 = 510. Blanks part the start
    // from the end, so "08:00-22:00" is all start and leaves the end at 0. In "9,15,59" the third
    // number is dropped, giving 555. A line for today with no hours still sets paging, and of two
    // lines for today the last one holds.
    struct {
        const char *text;
        bool set;
        int start, end;
    } cases[] = {
        {"MondayPagingHours 08:00 22:00\n", true, 480, 1320},
        {"TuesdayPagingHours 00:00 23:59\n", false, 0, 0},
        {"MondayPagingHours 8.30 17.00\n", true, 510, 1020},
        {"MondayPagingHours 08:00-22:00\n", true, 480, 0},
        {"MondayPagingHours 9,15,59   18\n", true, 555, 1080},
        {"MondayPagingHours\n", true, 0, 0},
        {"MondayPagingHours 10:00 12:00\nMondayPagingHours 11 13\n", true, 660,
         780},
        {"TuesdayPagingHours 00:00 23:59\nMondayPagingHours 1 2\n", true, 60,
         120},
    };
    for (auto &c : cases) {
        Read r = read(c.text, monday);
        EXPECT_EQ(r.held.paging, c.set) << c.text;
        EXPECT_EQ(r.held.paging_start, c.start) << c.text;
        EXPECT_EQ(r.held.paging_end, c.end) << c.text;
    }
    // The Monday line comes second so that it would overwrite 7 * 60 = 420 if the weekday were not
    // checked.
    Read sunday = read("SundayPagingHours 7 8\nMondayPagingHours 1 2\n", 0);
    EXPECT_EQ(sunday.held.paging_start, 420);
    Read saturday = read("SaturdayPagingHours 23:30 23:45\n", 6);
    EXPECT_EQ(saturday.held.paging_end, 1425);
}

TEST(DoorCfg, ColourDescriptions) {
    // The foreground sits in the low bits, bright adds 0x08, the background is shifted up by four
    // bits and flashing adds 0x80. So "flashing bright red on grey" is 0x80 + 0x70 + 0x08 + 0x04 =
    // 0xFC. The first colour word is the foreground and a later one the background, with or
    // without "on". An unknown word changes nothing, and what is not given stays at grey on black,
    // 0x07.
    struct {
        const char *words;
        int attr;
    } cases[] = {
        {"bright white on blue", 0x1F},
        {"yellow", 0x06},
        {"bright yellow", 0x0E},
        {"flashing bright red on grey", 0xFC},
        {"black", 0x00},
        {"", 0x07},
        {"on", 0x07},
        {"Brown ON Cyan", 0x36},
        {"green red blue", 0x12}, // later words replace the background
        {"gray", 0x07},           // GRAY is no colour word
        {"\tcyan\t\tbright", 0x0B},
    };
    for (auto &c : cases)
        EXPECT_EQ(od_color_config(c.words), c.attr) << c.words;
}

TEST(DoorCfg, ColourKeywordsAndDefaults) {
    Read r = read("ChatUserColour bright white on blue\n"
                  "ChatSysopColour black\n"
                  "PagePromptColour yellow\n"
                  "FileListOfflineColour red\n"
                  "PopupMenuHighKeyColour bright green\n");
    EXPECT_EQ(r.ctl.chat_user_colour, 0x1F);
    EXPECT_EQ(r.ctl.chat_sysop_colour, 0x00);
    EXPECT_EQ(r.ctl.page_prompt_colour, 0x06);
    // The file list and popup colours live in arrays, so each keyword depends on a fixed index;
    // reordering either array would send a colour to the wrong place.
    EXPECT_EQ(r.ctl.file_list_colours[4], 0x04);
    EXPECT_EQ(r.ctl.popup_colours[5], 0x0A);
    // Filling in defaults takes 0 to mean "not set", so it has to come after the reading. The
    // colours that were read stay, except black on black, whose attribute is 0.
    config_fill_defaults(r.ctl);
    EXPECT_EQ(r.ctl.chat_user_colour, 0x1F);
    EXPECT_EQ(r.ctl.chat_sysop_colour, 0x0C); // black is "not set"
    EXPECT_EQ(r.ctl.page_prompt_colour, 0x06);
    // No paging line was read, so these are the default hours, 08:00 and 22:00 in minutes.
    EXPECT_EQ(r.ctl.paging_start, 480);
    EXPECT_EQ(r.ctl.paging_end, 1320);
    EXPECT_EQ(r.ctl.page_duration, 15);
    EXPECT_EQ(r.ctl.receive_buffer, 256u);
    EXPECT_EQ(r.ctl.transmit_buffer, 1024u);
    EXPECT_EQ(r.ctl.fifo_trigger, 4);
}

TEST(DoorCfg, ValuesHeldApart) {
    // A later line replaces an earlier one even with 0, so 60 followed by 0 ends at 0.
    // PageDuration keeps 8 bits: 300 - 256 = 44.
    struct {
        const char *text;
        int inactivity;
        bool duration_given;
        int duration;
    } cases[] = {
        {"InactivityTimeout 0\n", 0, false, 0},
        {"InactivityTimeout 60\n", 60, false, 0},
        {"InactivityTimeout 60\nInactivityTimeout 0\n", 0, false, 0},
        {"PageDuration 30\n", 0, true, 30},
        {"PageDuration 300\n", 0, true, 44}, // 8 bits
    };
    for (auto &c : cases) {
        Read r = read(c.text);
        EXPECT_EQ(r.held.inactivity, c.inactivity) << c.text;
        // The flag tells a duration that was given from one never mentioned, which the number
        // alone could not do for 0.
        EXPECT_EQ(r.held.page_duration_given, c.duration_given) << c.text;
        EXPECT_EQ(r.held.page_duration, c.duration) << c.text;
        // The timeout goes only into the held values; the control must not change while the file
        // is being read.
        EXPECT_EQ(r.ctl.inactivity, 0) << c.text;
    }
    Read names = read("SysopName Mara Quill\nSystemName Quorvale Station\n");
    ODControl after{};
    // Stands for a name that is already in the control. Applying the held names must replace it,
    // so that call belongs after whatever else fills in the names.
    config_copy(after.sysop_name, sizeof after.sysop_name, "From The Drop");
    config_apply_names(names.held, after);
    EXPECT_STREQ(after.sysop_name, "Mara Quill");
    EXPECT_STREQ(after.system_name, "Quorvale Station");
}

TEST(DoorCfg, PersonalityPicksAStyle) {
    // The name has to match in full, though in any case: PCB is not taken as short for pcboard. An
    // unknown or missing name falls back to the standard style.
    struct {
        const char *text;
        ODStatusStyle style;
    } cases[] = {
        {"Personality pcboard\n", ODStatusStyle::pcboard},
        {"Personality PCB\n", ODStatusStyle::standard},
        {"Personality RemoteAccess\n", ODStatusStyle::remoteaccess},
        {"PERSONALITY wildcat ; the one we had\n", ODStatusStyle::wildcat},
        {"Personality Standard\n", ODStatusStyle::standard},
        {"Personality\n", ODStatusStyle::standard},
    };
    for (auto &c : cases)
        EXPECT_EQ(status_style_named(read(c.text).ctl.personality), c.style)
            << c.text;
}

TEST(DoorCfg, DoorDirValue) {
    // One closing backslash is dropped, and only one, so two leave one behind. A root keeps its
    // backslash, since on DOS "C:" alone means the current directory of that drive, not its root.
    struct {
        const char *text, *dir;
    } cases[] = {
        {"DoorDir D:\\DOORS\\NODES\\\n", "D:\\DOORS\\NODES"},
        {"DoorDir \\DOORS\n", "\\DOORS"},
        {"DoorDir C:\\\n", "C:\\"},
        {"DoorDir \\\n", "\\"},
        {"DoorDir DOORS\\\\\n", "DOORS\\"},
    };
    for (auto &c : cases) {
        Read r = read(c.text);
        EXPECT_TRUE(r.held.door_dir) << c.text;
        EXPECT_STREQ(r.ctl.door_dir, c.dir) << c.text;
    }
    EXPECT_FALSE(read("Node 1\n").held.door_dir);
    // Past 79 characters too: NODE10 is never cut to NODE1.
    const std::string node10 = "C:\\" + std::string(80 - 10, 'D') + "\\NODE10";
    // 3 + 70 + 7 = 80 characters, so a cut at 79 would lose just the final 0 and name another
    // node's directory.
    ASSERT_EQ(node10.size(), 80u);
    for (const std::string &dir :
         {node10, "C:\\" + std::string(PATH_MAX - 4, 'D')}) {
        // With the added backslash the longer value is PATH_MAX characters, one more than a path
        // may have, and it must still be accepted: the length is judged after the closing
        // backslash is dropped.
        Read longer = read("DoorDir " + dir + "\\\n");
        EXPECT_EQ(std::string(longer.ctl.door_dir), dir);
        EXPECT_TRUE(longer.held.door_dir);
        EXPECT_TRUE(longer.held.failure.empty());
    }
}

// The rest of a line past any length belongs to that line: it is never
// read as a keyword line of its own.
TEST(DoorCfg, LongLinesAreReadWhole) {
    // Most fillers bring the text before the tail to exactly 256 characters, as in 11 for
    // "SystemName " plus 245. A reader working in pieces of that size would begin the next piece
    // on "Node 7" or "LocalMode" and obey it as a keyword. The rows with a real line after the
    // long one check that reading picks up again there.
    struct {
        const char *what;
        std::string text;
        int node;
        bool local;
    } cases[] = {
        {"a comment's tail",
         "; " + std::string(254, '-') + "LocalMode\nNode 2\n", 2, false},
        {"a comment after a value",
         "SystemName Pub ;" + std::string(300, ' ') + "LocalMode\n", 0, false},
        {"a long SystemName's tail",
         "SystemName " + std::string(245, 'S') + "Node 7\n", 0, false},
        {"a long BBSDir's tail",
         "BBSDir " + std::string(249, 'x') + "Node 7\nSecurity 1\n", 0, false},
        {"a line of 10000 characters",
         "SystemName " + std::string(9989, 'S') + "\nNode 4\nLocalMode\n", 4,
         true},
        {"exactly 256 characters and its line end",
         "BBSDir " + std::string(249, 'y') + "\nNode 5\n", 5, false},
    };
    for (const auto &c : cases) {
        Read r = read(c.text);
        EXPECT_EQ(r.ctl.node, c.node) << c.what;
        EXPECT_EQ(r.ctl.force_local, c.local) << c.what;
        EXPECT_TRUE(r.held.failure.empty()) << c.what;
    }
    // The values themselves: text cut to its setting, a path whole.
    Read s = read("SystemName " + std::string(245, 'S') + "Node 7\n");
    EXPECT_EQ(std::string(s.held.system_name), std::string(39, 'S'));
    // The tail belongs to the path, inner blank included, so it must show up at the end of the
    // value.
    Read t = read("BBSDir /srv/" + std::string(300, 'x') + "Node 7\n");
    EXPECT_EQ(std::string(t.ctl.info_path),
              "/srv/" + std::string(300, 'x') + "Node 7");
}

// BBSDir, DoorDir and CustomFileName are paths: taken whole up to the longest
// path Linux allows; a longer one stops the reading and fails the start-up
// with the keyword named, never a shorter path.
TEST(DoorCfg, PathValuesWholeOrAStartUpFailure) {
    // PATH_MAX counts the closing null, so the longest path has one character less.
    const std::size_t most = PATH_MAX - 1;
    const std::string node10 = "/srv/bbs/nodes/node10";
    // A slash, 38 d's and the 21 characters of node10 make 60. Keeping the node at the end means
    // that any cut would show in the comparison.
    std::string dir60 = "/" + std::string(60 - node10.size() - 1, 'd') + node10;
    std::string dir_most =
        "/" + std::string(most - node10.size() - 1, 'd') + node10;
    ASSERT_EQ(dir60.size(), 60u);
    struct {
        std::string value;
        std::string held;
    } fits[] = {{dir60, dir60}, {dir_most, dir_most}, {dir60 + "  ", dir60}};
    // The blanks after the value in the last row are trimmed and are not part of the path.
    for (const auto &c : fits) {
        Read r = read("BBSDir " + c.value + "\nNode 10\n");
        EXPECT_EQ(std::string(r.ctl.info_path), c.held);
        EXPECT_EQ(r.ctl.node, 10);
        EXPECT_TRUE(r.held.failure.empty());
    }

    struct {
        const char *keyword;
        std::size_t length;
    } too_long[] = {{"BBSDir", most + 1},
                    {"DoorDir", most + 1},
                    {"CustomFileName", most + 1},
                    {"CustomFileName", most + 500}};
    // Static because the lambda below captures nothing and so could not reach an ordinary local.
    // It outlives each case and has to be cleared at the start of every one.
    static bool looked;
    for (const auto &c : too_long) {
        looked = false;
        Read r;
        ConfigSource source;
        source.weekday = monday;
        source.find_custom = [](const char *, const char *, std::string &) {
            looked = true;
            return false;
        };
        // Node lines stand on both sides of the bad value: 3 must remain and 4 must never be
        // reached.
        config_read_text(std::string("Node 3\n") + c.keyword + " " +
                             std::string(c.length, 'p') + "\nNode 4\n",
                         source, r.ctl, r.held, r.drop);
        EXPECT_EQ(r.held.failure,
                  std::string("Value too long for configuration keyword: ") +
                      c.keyword + " (at most " + std::to_string(most) +
                      " characters)");
        EXPECT_STREQ(r.ctl.info_path, "") << c.keyword;
        EXPECT_STREQ(r.ctl.door_dir, "") << c.keyword;
        EXPECT_FALSE(r.held.door_dir) << c.keyword;
        // A custom file name that is too long must be refused before any search for the file, not
        // looked up in a shortened form.
        EXPECT_FALSE(looked) << c.keyword;
        EXPECT_EQ(r.ctl.node, 3) << c.keyword; // nothing read after it
    }
}

// Kept outside the tests because the callback is a plain function with nowhere else to put its
// results. A test that uses it must clear it first.
std::vector<std::pair<std::string, std::string>> seen;
// Returning true claims the keyword as the program's own; a false answer for an unknown keyword
// gets the line reported as a mistake.
bool remember(const char *keyword, const char *value) {
    seen.emplace_back(keyword, value);
    return true;
}

// The callback is given built-in keywords as well as unknown ones, in file order, but no comment
// or blank lines. Keywords arrive in capitals and cut to 32 characters, values trimmed with their
// case kept.
TEST(DoorCfg, CallbackSeesEveryKeywordLine) {
    seen.clear();
    Read r;
    r.ctl.config_callback = remember;
    ConfigSource source;
    config_read_text("Node 3\n; comment\nMyOwnSetting  some value  \n"
                     "\n" +
                         std::string(40, 'k') + " v\n",
                     source, r.ctl, r.held, r.drop);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"NODE", "3"},
        {"MYOWNSETTING", "some value"},
        {std::string(32, 'K'), "v"},
    };
    EXPECT_EQ(seen, expected);
}

class DoorDirectory : public DosScratch {};

// Drives are numbered from 1 for A, so 3 is C and 4 is D. The directories are made on the host
// under the folders mapped to those drives.
TEST_F(DoorDirectory, EnteredOnItsDriveAndLeftAtExit) {
    map('C', "c");
    map('D', "d");
    std::filesystem::create_directories(top + "/c/START");
    std::filesystem::create_directories(top + "/c/DOORS");
    std::filesystem::create_directories(top + "/d/DOORS/NODES");
    ASSERT_EQ(dos_setdrive(3), 0);
    ASSERT_EQ(dos_chdir("\\START"), 0);

    // The place is taken as an argument, so it is noted before the move. Both drive and directory
    // have to be restored, as this entry changes both.
    EXPECT_TRUE(door_dir_enter("D:\\DOORS\\NODES", dos_getplace()));
    EXPECT_EQ(dos_getdrive(), 4);
    EXPECT_EQ(dos_getcwd(), "D:\\DOORS\\NODES");
    config_restore_directory();
    EXPECT_EQ(dos_getdrive(), 3);
    EXPECT_EQ(dos_getcwd(), "C:\\START");

    // A path with no drive letter is looked up on the current drive, C here.
    EXPECT_TRUE(door_dir_enter("\\DOORS", dos_getplace()));
    EXPECT_EQ(dos_getcwd(), "C:\\DOORS");
    config_restore_directory();
    EXPECT_EQ(dos_getcwd(), "C:\\START");

    // Neither an unmapped drive nor a missing directory may move the program, and a restore after
    // such a failure must leave it where it was.
    EXPECT_FALSE(door_dir_enter("Q:\\NOWHERE", dos_getplace()));
    EXPECT_FALSE(door_dir_enter("\\NOWHERE", dos_getplace()));
    EXPECT_EQ(dos_getcwd(), "C:\\START");
    config_restore_directory();
    EXPECT_EQ(dos_getcwd(), "C:\\START");
}

// The place od_exit goes back to is the one the start-up noted before it
// read door.cfg, not whatever is current when DoorDir is entered.
TEST_F(DoorDirectory, LeftForThePlaceNotedBeforeIt) {
    map('C', "c");
    std::filesystem::create_directories(top + "/c/START");
    std::filesystem::create_directories(top + "/c/OTHER");
    std::filesystem::create_directories(top + "/c/DOORS");
    ASSERT_EQ(dos_setdrive(3), 0);
    ASSERT_EQ(dos_chdir("\\START"), 0);
    // Noted in START before the move to OTHER, so the two possible places to return to differ and
    // the last check can tell which one was used.
    DosPlace start = dos_getplace();
    ASSERT_EQ(dos_chdir("\\OTHER"), 0);
    EXPECT_TRUE(door_dir_enter("\\DOORS", start));
    EXPECT_EQ(dos_getcwd(), "C:\\DOORS");
    config_restore_directory();
    EXPECT_EQ(dos_getcwd(), "C:\\START");
    // Restored once: a second call leaves the directory as it is.
    ASSERT_EQ(dos_chdir("\\OTHER"), 0);
    // The first restore used up the noted place. Were it kept, this call would jump back to START.
    config_restore_directory();
    EXPECT_EQ(dos_getcwd(), "C:\\OTHER");
}

} // namespace

namespace {

TEST(DoorCfg, WordTablesFilledWhereEmptyAndHostWordsUsed) {
    // The host's words go in before the filling, which writes only to empty entries. An entry's
    // index decides its meaning: slot 0 is the node keyword whatever word it holds.
    ODControl ctl{};
    config_copy(ctl.config_keywords[0], sizeof ctl.config_keywords[0],
                "Knoten");
    config_copy(ctl.config_line_words[5], sizeof ctl.config_line_words[5],
                "Nutzer");
    config_fill_words(ctl);
    EXPECT_STREQ(ctl.config_keywords[0], "Knoten");
    EXPECT_STREQ(ctl.config_keywords[1], "BBSDir");
    EXPECT_STREQ(ctl.config_keywords[48], "NoDTRDisable");
    EXPECT_STREQ(ctl.config_line_words[0], "Ignore");
    EXPECT_STREQ(ctl.config_line_words[24], "RIP");
    EXPECT_STREQ(ctl.config_colour_words[0], "BLACK");
    EXPECT_STREQ(ctl.config_colour_words[11], "FLASHING");

    CustomDrop drop;
    ConfigHeld held;
    ConfigSource source;
    // Once renamed, the built-in spelling no longer works: both "Node" lines are passed over and
    // only KNOTEN counts, in any case.
    config_read_text("Node 3\nKNOTEN 4\nnode 5\n", source, ctl, held, drop);
    EXPECT_EQ(ctl.node, 4);
    custom_drop_open(drop, "ANN LEE\nBOB\n", ctl);
    // UserName has been replaced by the host's word, so it stores nothing, yet it still uses up
    // the line "ANN LEE". That is why the next word gets BOB, stored as "Bob".
    custom_drop_line(drop, "UserName", ctl);
    EXPECT_STREQ(ctl.user_name, "Unknown User");
    custom_drop_line(drop, "nutzer", ctl);
    EXPECT_STREQ(ctl.user_name, "Bob");
}

} // namespace

namespace {

std::vector<std::string> told;
// The notice sink is a plain function too, so the lines it is handed are copied into a shared
// list.
void keep_told(const char *line) {
    told.emplace_back(line);
}

// What the sysop is told of a file: each line read as it always is, the
// mistakes named with the file, the line and what was taken.
std::vector<std::string> told_of(const std::string &text) {
    // Left-over lines from an earlier call would otherwise be counted as this file's.
    told.clear();
    dos_set_notice_sink(keep_told);
    Read r;
    ConfigSource source;
    source.file_name = "MY.CFG";
    source.weekday = monday;
    config_read_text(text, source, r.ctl, r.held, r.drop);
    // The sink is global to the process; left in place, it would swallow the notices of later
    // tests.
    dos_set_notice_sink(dos_notice_to_stderr);
    return told;
}

} // namespace

TEST(DoorCfg, MistakesAreToldWithFileLineAndWhatWasTaken) {
    // A notice appears when the value taken differs from the one written: 70000 - 65536 = 4464,
    // and "3O" ends at the letter O. Differences that do not change the value, such as a leading
    // zero, an 0x or the case of a word, stay silent. The text is quoted as it was typed.
    struct {
        const char *line; // written as line 2, after a comment
        const char *said; // after "MY.CFG line 2: ", or "" for nothing
    } cases[] = {
        {"InactivityTimeout 3O", "InactivityTimeout 3O: read as 3"},
        {"MaximumDoorTime 1O", "MaximumDoorTime 1O: read as 1"},
        {"Node -3", "Node -3: read as 3"},
        {"Node", "Node: read as 0"},
        {"Node 70000", "Node 70000: read as 4464"},
        {"PageDuration 300", "PageDuration 300: read as 44"},
        {"NoFossil No", "NoFossil No: takes no value: set all the same"},
        {"LocalMod", "LocalMod: no such keyword: the line is ignored"},
        {"ChatUserColour bright pink on blue",
         "ChatUserColour bright pink on blue: \"pink\" is no colour word: "
         "skipped"},
        // Every day's hours are checked, today's taken.
        {"TuesdayPagingHours 08:00-22:00",
         "TuesdayPagingHours 08:00-22:00: read as 08:00 to 00:00"},
        {"Personality PCB",
         "Personality PCB: not STANDARD, REMOTEACCESS, WILDCAT or PCBOARD: "
         "the standard style"},
        {"CallerCharset latin1",
         "CallerCharset latin1: not CP437, UTF-8 or Auto: CP437"},
        {"FIFOTriggerSize 16", "FIFOTriggerSize 16: not 1, 4, 8 or 14: 4 "
                               "taken"},
        {"PortIRQ 15", "PortIRQ 15: not 1 to 14: ignored"},
        {"PortAddress 2G8", "PortAddress 2G8: read as 2 (hexadecimal)"},
        {"SystemName The Quorvale Station Bulletin Board System Inc",
         "SystemName The Quorvale Station Bulletin Board System Inc: cut "
         "to 39 characters"},
        // Values that read as written: nothing said.
        {"InactivityTimeout 060", ""},
        {"Node 3   ; the third", ""},
        {"NoFossil", ""},
        {"PortAddress 0x2f8", ""},
        {"PortAddress 2F8", ""},
        {"ChatUserColour Bright White on Blue", ""},
        {"MondayPagingHours 8.30 17.00", ""},
        {"Personality pcboard", ""},
        {"CallerCharset utf8", ""},
        {"SystemName The Pub", ""},
    };
    for (auto &c : cases) {
        std::vector<std::string> expected;
        // An empty text expects an empty list, and whole lists are compared, so a second or
        // unwanted notice fails the case as well.
        if (*c.said)
            expected.push_back(std::string("MY.CFG line 2: ") + c.said);
        // The comment in front shows that lines without a keyword are counted too, which puts the
        // tested line at 2.
        EXPECT_EQ(told_of(std::string("; the board's\r\n") + c.line + "\r\n"),
                  expected)
            << c.line;
    }
}

TEST(DoorCfg, TheProgramsOwnKeywordsAreNoMistake) {
    seen.clear();
    Read r;
    // Compared as a string_view because == on two char pointers would compare addresses. The
    // keyword arrives in capitals, while the notice keeps the spelling of the file.
    r.ctl.config_callback = [](const char *keyword, const char *) {
        return std::string_view(keyword) == "MYOWNSETTING";
    };
    told.clear();
    dos_set_notice_sink(keep_told);
    ConfigSource source;
    config_read_text("MyOwnSetting 1\nTheirSetting 2\n", source, r.ctl, r.held,
                     r.drop);
    dos_set_notice_sink(dos_notice_to_stderr);
    // With no file name set in the source, the notice uses door.cfg. The claimed first line must
    // leave no notice at all.
    EXPECT_EQ(told, std::vector<std::string>{"door.cfg line 2: TheirSetting 2: "
                                             "no such keyword: the line is "
                                             "ignored"});
}
