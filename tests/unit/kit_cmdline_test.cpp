// The kit's command line: option words with either prefix or none, values,
// the multi-word options, GRAPHICS, and the two ways it ends the process.
#include "kit/config/cmdline.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// One run of the reader, with the buffers it writes into. After a configuration option,
// ctl.config_file points into config_name of the same object, so read that path from the Parsed
// that was filled: a copy's pointer would still aim at the first object's buffer.
struct Parsed {
    ODControl ctl{};
    char config_name[cmdline_config_name_size] = {};
    std::string out;
    CmdlineEnd end = CmdlineEnd::go_on;
    // Derived from end once the reader returns: true for go_on alone, so help, a missing parameter
    // and a value too long all clear it.
    bool go_on = true;
};

// Builds an argv like main's and runs the reader on it. display and node are put into ctl
// beforehand, so a test can tell an option that left a field alone from one that wrote 0 into it.
// args is taken by value because argv needs writable characters, and the strings must outlive the
// call.
Parsed read(std::vector<std::string> args, ODDisplay display = ODDisplay::plain,
            int node = 0) {
    Parsed r;
    r.ctl.user_display = display;
    r.ctl.node = static_cast<std::int16_t>(node);
    // Element 0 stands for the program's name, so the words under test begin at index 1, as they
    // do in main.
    std::vector<char *> argv{const_cast<char *>("velnora")};
    for (std::string &a : args)
        argv.push_back(a.data());
    // The closing null is not counted: argc is args.size() + 1, the program's name and the words.
    argv.push_back(nullptr);
    r.end = cmdline_read(static_cast<int>(args.size() + 1), argv.data(), r.ctl,
                         r.config_name, r.out);
    r.go_on = r.end == CmdlineEnd::go_on;
    return r;
}

// One option for each way of writing it: a dash, a slash and no prefix, in lower case throughout.
// An ordinary read prints nothing, so out stays empty.
TEST(Cmdline, LineSettingsWithAnyPrefixAndCase) {
    Parsed r = read({"-n", "2", "/b", "19200", "port", "1"});
    EXPECT_TRUE(r.go_on);
    EXPECT_EQ(r.ctl.node, 2);
    EXPECT_EQ(r.ctl.baud, 19200);
    EXPECT_EQ(r.ctl.port, 1);
    EXPECT_EQ(r.out, "");
}

// The number 0 is no PORT option at all; "COM1" forces COM1 over the drop
// file's port (the start-up forces every other port from its number).
TEST(Cmdline, Com1IsForcedWhereZeroIsNot) {
    // "com01" counts as COM1 because the digits after COM are read as a number. The last two rows
    // pin the order: a later "0" takes the force back, and a later COM1 replaces port 3 and sets
    // the force.
    struct {
        std::vector<std::string> args;
        bool forced;
    } cases[] = {
        {{"-PORT", "COM1"}, true},
        {{"-PORT", "com01"}, true},
        {{"/P", "Com1"}, true},
        {{"-PORT", "0"}, false},
        {{"-PORT", "COM"}, false},
        {{"-PORT", "COM0"}, false},
        {{"-PORT", "COM2"}, false},
        {{"-PORT", "COM1", "-PORT", "0"}, false},
        {{"-PORT", "3", "-PORT", "COM1"}, true},
    };
    for (auto &c : cases) {
        Parsed r = read(c.args);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(r.ctl.forced_port_set, c.forced);
        // forced_port means something only beside its flag, so it is not looked at in the rows
        // that do not force.
        if (c.forced) {
            EXPECT_EQ(r.ctl.forced_port, 0);
            EXPECT_EQ(r.ctl.port, 0);
        }
    }
}

TEST(Cmdline, NumbersAndTheirWidths) {
    // Numbers are read up to the first character that does not fit, and a word with no digits
    // gives 0. Narrow fields keep the low bits: 65546 - 65536 = 10 for security, 259 - 256 = 3 for
    // the IRQ, hexadecimal 12345 becomes 2345. Baud is wider, so 115200 survives. COM names count
    // from 1 and bare numbers from 0: "COM2" is port 1, "2" is port 2.
    struct {
        std::vector<std::string> args;
        std::int32_t baud;
        int port, node, security, timeleft, max_time, address, irq;
    } cases[] = {
        {{"-B", "115200"}, 115200, 0, 0, 0, 0, 0, 0, 0},
        {{"-B", "  +38400bps"}, 38400, 0, 0, 0, 0, 0, 0, 0},
        {{"-B", "-5"}, -5, 0, 0, 0, 0, 0, 0, 0},
        {{"-B", "fast"}, 0, 0, 0, 0, 0, 0, 0, 0},
        {{"-SECURITY", "65546", "-TIMELEFT", "45"}, 0, 0, 0, 10, 45, 0, 0, 0},
        {{"-NODE", "65539"}, 0, 0, 3, 0, 0, 0, 0, 0},
        // 16 bits, never a negative node.
        {{"-NODE", "40000"}, 0, 0, 40000, 0, 0, 0, 0, 0},
        {{"-NODE", "-1"}, 0, 0, 65535, 0, 0, 0, 0, 0},
        {{"-MAXTIME", "90"}, 0, 0, 0, 0, 0, 90, 0, 0},
        {{"-ADDRESS", "2f8"}, 0, 0, 0, 0, 0, 0, 0x2F8, 0},
        {{"-ADDRESS", "0x2F8"}, 0, 0, 0, 0, 0, 0, 0x2F8, 0},
        {{"-ADDRESS", "12345"}, 0, 0, 0, 0, 0, 0, 0x2345, 0},
        {{"-IRQ", "259"}, 0, 0, 0, 0, 0, 0, 0, 3},
        {{"-PORT", "COM2"}, 0, 1, 0, 0, 0, 0, 0, 0},
        {{"-PORT", "com1"}, 0, 0, 0, 0, 0, 0, 0, 0},
        {{"-PORT", "Com4"}, 0, 3, 0, 0, 0, 0, 0, 0},
        {{"-PORT", "COM"}, 0, 0, 0, 0, 0, 0, 0, 0},
        {{"-PORT", "2"}, 0, 2, 0, 0, 0, 0, 0, 0},
    };
    // Every row checks all eight fields, so an option that wrote into a neighbour's field as well
    // would fail here.
    for (auto &c : cases) {
        Parsed r = read(c.args);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(r.ctl.baud, c.baud);
        EXPECT_EQ(r.ctl.port, c.port);
        EXPECT_EQ(r.ctl.node, c.node);
        EXPECT_EQ(r.ctl.user_security, c.security);
        EXPECT_EQ(r.ctl.user_timelimit, c.timeleft);
        EXPECT_EQ(r.ctl.max_time, c.max_time);
        EXPECT_EQ(r.ctl.port_address, c.address);
        EXPECT_EQ(r.ctl.port_irq, c.irq);
    }
}

// An option that needs a value fails when it is the last argument. The message repeats the word
// with its own prefix and case, and options before it do not prevent the failure, as the row with
// "-N 2" shows.
TEST(Cmdline, MissingParameterNamesTheOptionAsTyped) {
    struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"-N"}, "Missing parameter for option: -N\n"},
        {{"-N", "2", "-USERNAME"}, "Missing parameter for option: -USERNAME\n"},
        {{"/CfgFile"}, "Missing parameter for option: /CfgFile\n"},
        {{"handle"}, "Missing parameter for option: handle\n"},
        {{"-Location"}, "Missing parameter for option: -Location\n"},
    };
    for (auto &c : cases) {
        Parsed r = read(c.args);
        EXPECT_FALSE(r.go_on) << c.out;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(Cmdline, ValueIsTheNextArgumentWhateverItIs) {
    // "-B" is used up as the node's value and reads as 0, which replaces the 9 set beforehand.
    // "2400" is then a word of its own that matches no option, so the baud rate stays 0.
    Parsed r = read({"-N", "-B", "2400"}, ODDisplay::plain, 9);
    EXPECT_TRUE(r.go_on);
    EXPECT_EQ(r.ctl.node, 0);
    EXPECT_EQ(r.ctl.baud, 0);
}

TEST(Cmdline, HelpListByteForByteAndNothingReadAfterIt) {
    const std::string help =
        "AVALIABLE COMMAND LINE OPTIONS (Some can be overriden by "
        "config/drop file)\n"
        " -C or -CONFIG    - Specfies configuration filename.\n"
        " -L or -LOCAL     - Causes door to operate in local mode, without "
        "requiring a\n"
        "                    door information (drop) file.\n"
        " -DROPFILE x      - Door information file directory and/or "
        "filename.\n"
        " -N x or -NODE x  - Sets the node number to use.\n"
        " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate "
        "to use.\n"
        " -P x or -PORT x  - Sets the serial port to use, were 0=COM1, "
        "1=COM2, etc.\n"
        " -ADDRESS x       - Sets serial port address in HEXIDECIMAL\n"
        "                    (only has effect if FOSSIL driver is not being "
        "used).\n"
        " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not "
        "used).\n"
        " -NOFOSSIL        - Disables use of FOSSIL driver, even if "
        "available.\n"
        " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no "
        "FOSSIL).\n"
        " -MAXTIME x       - Sets the maximum number of minutes that any user "
        "will be\n"
        "                    permitted to access the door, regardless of time "
        "left.\n"
        " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display "
        "mode.\n"
        " -BBSNAME x       - Name of BBS.\n"
        " -USERNAME x      - Name of user who is currently online.\n"
        " -TIMELEFT x      - User's time remaining online.\n"
        " -SECURITY x      - User's security level.\n"
        " -LOCATION x      - Location from which user is calling.\n"
        " -?, -H or -HELP  - Displays command-line help and exits.\n";
    // --help, the form other Linux programs take, beside the kit's words.
    for (const char *word : {"?", "-?", "/h", "-h", "HELP", "--help"}) {
        // The options on either side of the help word show where reading stops: node 3 has been
        // stored by then, and the baud rate after it is never reached.
        Parsed r = read({"-N", "3", word, "-B", "2400"});
        EXPECT_EQ(r.end, CmdlineEnd::help) << word;
        EXPECT_EQ(r.out, help) << word;
        EXPECT_EQ(r.ctl.node, 3) << word;
        EXPECT_EQ(r.ctl.baud, 0) << word;
    }
}

// Whether -G uses up the next word depends on that word, so several rows put a -N behind it: the
// node comes out right only if reading resumes at the proper place.
TEST(Cmdline, GraphicsForms) {
    // In each row the display before differs from the one after, so an option that did nothing
    // could not pass.
    struct {
        std::vector<std::string> args;
        ODDisplay before, after;
        int node;
    } cases[] = {
        {{"-G"}, ODDisplay::plain, ODDisplay::ansi, 0},
        {{"-G", "0", "-N", "2"}, ODDisplay::ansi, ODDisplay::plain, 2},
        {{"-G", "n"}, ODDisplay::ansi, ODDisplay::plain, 0},
        {{"-G", "N", "5"}, ODDisplay::ansi, ODDisplay::plain, 0},
        // A number other than 0 is left to be read as an argument.
        {{"-G", "1", "-N", "4"}, ODDisplay::plain, ODDisplay::ansi, 4},
        {{"-graphics", "yes", "-N", "4"}, ODDisplay::plain, ODDisplay::ansi, 4},
        {{"-G", "y"}, ODDisplay::plain, ODDisplay::ansi, 0},
        // An option word after it is read as the option.
        {{"-G", "-N", "6"}, ODDisplay::plain, ODDisplay::ansi, 6},
        // Any other word counts like 0 and is used up, even "-N"'s value.
        {{"-G", "maybe", "-N", "7"}, ODDisplay::ansi, ODDisplay::plain, 7},
        // The longest option word is one; a character more is any word.
        {{"-G", "/personality"}, ODDisplay::plain, ODDisplay::ansi, 0},
        {{"-G", "-PERSONALITYX"}, ODDisplay::ansi, ODDisplay::plain, 0},
    };
    for (auto &c : cases) {
        Parsed r = read(c.args, c.before);
        // The first row has no second word, so the trace falls back to the option itself.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        EXPECT_EQ(r.ctl.user_display, c.after);
        EXPECT_EQ(r.ctl.node, c.node);
    }
}

// These options gather words, joined by single spaces, until the next option word or the end of
// the arguments. Each has its own limit on what it keeps.
TEST(Cmdline, MultiWordOptions) {
    {
        Parsed r = read({"-USERNAME", "John", "Q", "Public", "-N", "3"});
        EXPECT_STREQ(r.ctl.user_name, "John Q Public");
        EXPECT_EQ(r.ctl.node, 3);
    }
    {
        // Prefixes are optional, so the bare "N" is the node option and ends the name after
        // "Mary". "Smith" becomes its value, and the 5 set beforehand turns into 0.
        Parsed r =
            read({"-USERNAME", "Mary", "N", "Smith"}, ODDisplay::plain, 5);
        EXPECT_STREQ(r.ctl.user_name, "Mary");
        EXPECT_EQ(r.ctl.node, 0); // "Smith" as a number
    }
    {
        Parsed r;
        // An option straight after -LOCATION leaves the location empty and is read itself. That is
        // no missing parameter, which needs the arguments to run out.
        r = read({"-LOCATION", "-N", "3"});
        EXPECT_STREQ(r.ctl.user_location, "");
        EXPECT_EQ(r.ctl.node, 3);
    }
    {
        // 12 + 1 + 10 + 1 + 8 + 1 + 13 = 46 characters: 39 kept, spaces
        // included; the words after the limit are skipped, the option read.
        Parsed r = read({"-BBSNAME", "Northwestern", "Lighthouse", "Bulletin",
                         "Board-Systems", "Online", "-N", "2"});
        EXPECT_STREQ(r.ctl.system_name,
                     "Northwestern Lighthouse Bulletin Board-");
        EXPECT_EQ(std::string(r.ctl.system_name).size(), 39u);
        EXPECT_EQ(r.ctl.node, 2);
    }
    {
        // The limit here is 25 characters: 5 + 1 + 10 + 1 + 7 = 24 for the three words, and the
        // space before "USA" is the 25th. It is kept, so the stored text ends in a blank.
        Parsed r = read(
            {"-LOCATION", "Saint", "Petersburg", "Florida", "USA", "Earth"});
        EXPECT_STREQ(r.ctl.user_location, "Saint Petersburg Florida ");
    }
    {
        // A single word over the limit is cut too, here from 50 characters to 35.
        Parsed r = read({"-USERNAME", std::string(50, 'a')});
        EXPECT_EQ(std::string(r.ctl.user_name), std::string(35, 'a'));
    }
}

// Unknown words are passed over without a message and without ending the run. Only one prefix
// character is taken off, so "--NODE" and "//N" match nothing, and the node keeps its 9.
TEST(Cmdline, WordsThatAreNotOptions) {
    struct {
        std::vector<std::string> args;
        int node;
    } cases[] = {
        {{"--NODE", "3"}, 9},     {{"-PERSONALITY", "PCBOARD"}, 9},
        {{"", "-", "/", "3"}, 9}, {{"-NODEX", "3"}, 9},
        {{"//N", "3"}, 9},
    };
    for (auto &c : cases) {
        Parsed r = read(c.args, ODDisplay::plain, 9);
        EXPECT_TRUE(r.go_on);
        EXPECT_EQ(r.ctl.node, c.node) << c.args[0];
        EXPECT_EQ(r.out, "");
    }
}

// The three flags take no value, so each word following one is read as an option in its own right.
TEST(Cmdline, FlagsStringsAndHandle) {
    Parsed r = read({"/local", "-NoFossil", "nofifo", "-C",
                     "C:\\DOORS\\" + std::string(90, 'X'), "-DROPFILE",
                     "C:\\BBS\\" + std::string(70, 'Y'), "-HANDLE", "65535"});
    EXPECT_TRUE(r.ctl.force_local);
    EXPECT_TRUE(r.ctl.no_fossil);
    EXPECT_TRUE(r.ctl.no_fifo);
    // This compares addresses, not text: the reader stores the name in the buffer it was handed
    // and points config_file at it. It also stops the test before a null pointer could be made
    // into a string below.
    ASSERT_EQ(r.ctl.config_file, r.config_name);
    // Paths are taken whole.
    EXPECT_EQ(std::string(r.ctl.config_file),
              "C:\\DOORS\\" + std::string(90, 'X'));
    EXPECT_EQ(std::string(r.ctl.info_path), "C:\\BBS\\" + std::string(70, 'Y'));
    EXPECT_EQ(r.ctl.handle, 65535);
    EXPECT_TRUE(r.ctl.handle_given);
    // The separate flag is what tells descriptor 0 from no -HANDLE at all.
    EXPECT_FALSE(read({"-N", "1"}).ctl.handle_given);
}

// A host path of any length Linux allows is held whole: node 10's
// directory cut by one character is node 1's.
TEST(Cmdline, PathValuesWholeOrAStartUpFailureNamingTheOption) {
    const std::string node10 = "/srv/bbs/nodes/node10";
    // PATH_MAX counts the terminating null, so the longest path has one character less.
    const std::size_t most = PATH_MAX - 1;
    struct {
        std::string option;
        std::size_t length; // of the value
        bool config;        // the configuration file's name, else DROPFILE
    } cases[] = {
        {"-DROPFILE", 60, false},  {"/dropfile", 61, false},
        {"DROPFILE", most, false}, {"-C", 60, true},
        {"-CONFIG", 80, true},     {"/cfg", most, true},
        {"-CONFIGFILE", 81, true}, {"cfgfile", 4000, true},
    };
    for (const auto &c : cases) {
        // Pads the front so that the value always ends in node10, where a cut would show. The
        // directory is 21 characters, so a length of 60 takes 60 - 21 - 1 = 38 of the letter d
        // after the first slash. Lengths must be at least 22, or the unsigned subtraction wraps.
        std::string value =
            "/" + std::string(c.length - node10.size() - 1, 'd') + node10;
        ASSERT_EQ(value.size(), c.length);
        Parsed r = read({c.option, value, "-N", "10"});
        EXPECT_EQ(r.end, CmdlineEnd::go_on) << c.option << " " << c.length;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.ctl.node, 10) << c.option;
        // A null config_file becomes an empty string, so a name that was not stored fails the
        // comparison instead of crashing the test.
        std::string held = !c.config           ? std::string(r.ctl.info_path)
                           : r.ctl.config_file ? r.ctl.config_file
                                               : "";
        EXPECT_EQ(held, value) << c.option << " " << c.length;
    }
    struct {
        std::string option;
        std::size_t length;
    } too_long[] = {
        {"-DROPFILE", most + 1},
        {"/DropFile", most + 200},
        {"-C", most + 1},
        {"CFG", most + 1},
    };
    for (const auto &c : too_long) {
        // The node is set on both sides of the long value: 3 must remain, since a 4 would mean
        // that reading went on after the failure.
        Parsed r =
            read({"-N", "3", c.option, std::string(c.length, 'x'), "-N", "4"});
        EXPECT_EQ(r.end, CmdlineEnd::too_long) << c.option;
        // The option appears as typed, and unlike the missing parameter message this one has no
        // line feed at its end.
        EXPECT_EQ(r.out, "Value too long for option: " + c.option +
                             " (at most " + std::to_string(most) +
                             " characters)");
        // Nothing shorter was kept, and reading stopped there.
        EXPECT_STREQ(r.ctl.info_path, "");
        EXPECT_EQ(r.ctl.config_file, nullptr);
        EXPECT_EQ(r.ctl.node, 3);
    }
}

// A descriptor number is kept as given: one past 16 or 32 bits must not
// wrap onto descriptor 0 (the caller's standard input and output) or 3.
TEST(Cmdline, HandleIsTheNumberAsGiven) {
    // 65539 is 65536 + 3 and 4294967299 is 2^32 + 3, so a cut to 16 or 32 bits would turn either
    // into descriptor 3. Numbers too large for 64 bits stop at INT64_MAX, or at its negative,
    // which is one above INT64_MIN.
    struct {
        const char *value;
        std::int64_t handle;
    } cases[] = {
        {"3", 3},
        {"0", 0},
        {"65536", 65536},
        {"65539", 65539},
        {"2147483647", 2147483647},
        {"4294967299", 4294967299},
        {"-1", -1},
        {"-65537", -65537},
        {" +7x", 7},
        {"socket", 0},
        {"99999999999999999999999", INT64_MAX}, // held, never wrapped
        {"-99999999999999999999999", -INT64_MAX},
    };
    for (const auto &c : cases) {
        Parsed h = read({"-HANDLE", c.value});
        EXPECT_EQ(h.ctl.handle, c.handle) << c.value;
        // The flag records that the option was there, not that its value was a number: "socket"
        // gives handle 0 and still counts as given.
        EXPECT_TRUE(h.ctl.handle_given) << c.value;
    }
}

TEST(Cmdline, AbsentArgumentVectorIsABadParameter) {
    ODControl ctl{};
    char name[cmdline_config_name_size];
    std::string out;
    // The count claims three arguments, yet the null vector must not be walked. The result is
    // still go_on, so a caller learns of this failure from ctl.error and not from the return
    // value.
    EXPECT_EQ(cmdline_read(3, nullptr, ctl, name, out), CmdlineEnd::go_on);
    EXPECT_EQ(ctl.error, 3);
}

} // namespace
