// Start-up: the command line decides local operation or the kit's hooks;
// sysop.cfg decides which of the caller's names signs the pages.
#include "common/tables.h"
#include "door/door.h"
#include "fakes/door_fixture.h"
#include "fakes/fake_kit.h"
#include "kit/doorkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test goes from a sysop.cfg written by cfg() through startdoor(), called by start(), to what
// is then found in od_control, systemname and username. These are globals that outlive a table
// row, so the table tests reset the fake kit and spoil the checked text before each start.
class Startup : public DoorBoard {
  protected:
    // Only the fifth field, the page-name choice, varies; the other values are fixed so that the
    // reading gets through to the end.
    void cfg(const char *pagevalue) {
        put("sysop.cfg", std::string("Quorvale Online\nJane Doe\n0\n0\n") +
                             pagevalue + "\nY\n2\nC:\\MWORK\nC:\\GR\n");
    }
    // The arguments come by value, so the pointers in argv lead to writable strings that live
    // until startdoor() returns.
    static void start(std::vector<std::string> args) {
        std::vector<char *> argv;
        // Must be a reference: a copy would die at the end of each pass and leave its pointer
        // dangling.
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        startdoor(static_cast<int>(args.size()), argv.data());
    }
};

// The first argument alone decides, and as a whole word: "localhost" and "-n local" both install
// the hooks. With no argument there is neither local operation nor hooks.
TEST_F(Startup, LocalInAnyCaseSkipsTheKitsCommandLineAndConfigFile) {
    const struct {
        std::vector<std::string> args;
        bool local;
        bool hooks;
    } table[] = {
        {{"velnora"}, false, false},
        {{"velnora", "local"}, true, false},
        {{"velnora", "LOCAL"}, true, false},
        {{"velnora", "LoCaL", "-N", "2"}, true, false},
        {{"velnora", "-N", "2"}, false, true},
        {{"velnora", "localhost"}, false, true},
        {{"velnora", "-n", "local"}, false, true},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.args.back());
        fakekit::reset();
        systemname[0] = '\0';
        cfg("N");
        start(row.args);
        EXPECT_EQ(od_control.force_local, row.local);
        EXPECT_EQ(od_control.config_hook, row.hooks ? ODConfigInit : nullptr);
        EXPECT_EQ(od_control.personality_hook,
                  row.hooks ? ODMPSEnable : nullptr);
        EXPECT_STREQ(systemname, "Quorvale Online"); // sysop.cfg was read
    }
}

TEST_F(Startup, CapitalASignsWithTheAliasAnythingElseWithTheName) {
    const std::string longname(35, 'n');
    const struct {
        const char *pagevalue;
        const char *name;
        const char *alias;
        std::string want;
    } table[] = {
        {"A", "Ann Caller", "Dark Star", "Dark Star"},
        {"a", "Ann Caller", "Dark Star", "Ann Caller"},
        {"N", "Ann Caller", "Dark Star", "Ann Caller"},
        // No alias in the drop file: pages go out with an empty name.
        {"A", "Ann Caller", "", ""},
        {"x", longname.c_str(), "", longname},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.pagevalue + std::string(" ") + row.alias);
        fakekit::reset();
        std::strcpy(od_control.user_name, row.name);
        std::strcpy(od_control.user_handle, row.alias);
        // The filler shows up in the comparison if start-up writes no name or leaves out the
        // terminator, which matters most for the row that wants an empty name.
        std::memset(username, '#', sizeof username - 1);
        cfg(row.pagevalue);
        start({"velnora", "local"});
        EXPECT_EQ(username, row.want);
    }
}

TEST_F(Startup, MissingSysopCfgIsReportedAndTheNameStillSettled) {
    std::strcpy(od_control.user_name, "Ann Caller");
    std::strcpy(od_control.user_handle, "Dark Star");
    fakekit::push_keys(" ");
    start({"velnora", "local"});
    EXPECT_EQ(fakekit::transcript(), "Cannot open Sysop.cfg file<key>");
    // With no file no 'A' was read, so the name wins although an alias is set.
    EXPECT_STREQ(username, "Ann Caller");
}

} // namespace
