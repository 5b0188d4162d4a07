// The door's reset reaches every owner of its state (door/door_state.h's
// map), not only the shared tables: what one test leaves in the door is gone
// for the next test run in the same process.
#include "fakes/door_fixture.h"
#include "hostdata/hostfile.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

using DoorReset = DoorBoard;

TEST_F(DoorReset, EveryPartOfTheStateStartsAfresh) {
    // The menu has handed the node files to the kit once.
    fakekit::push_keys("Q");
    ASSERT_EQ(menukey(), 'Q');
    std::size_t handed = fakekit::watched().size();
    ASSERT_GT(handed, 0u);
    // door.cfg turned the live rows off.
    doorkeyword("LiveNodes", "No");
    // Every byte of the shared tables and the node data's written.
    const struct {
        const char *name;
        void *at;
        std::size_t size;
    } tables[] = {
        {"who", who, sizeof who},
        {"where", where, sizeof where},
        {"username", username, sizeof username},
        {"msgtext", msgtext, sizeof msgtext},
        {"sentmail", sentmail, sizeof sentmail},
        {"systemname", systemname, sizeof systemname},
        {"sysopname", sysopname, sizeof sysopname},
        {"sysoplevel", &sysoplevel, sizeof sysoplevel},
        {"pagename", &pagename, sizeof pagename},
        {"message_allow", &message_allow, sizeof message_allow},
        {"totalnodes", &totalnodes, sizeof totalnodes},
        {"mworkpath", mworkpath, sizeof mworkpath},
        {"mworkdrive", &mworkdrive, sizeof mworkdrive},
        {"grdir", grdir, sizeof grdir},
        {"ask", ask, sizeof ask},
        {"ng", &ng, sizeof ng},
        {"uname", uname, sizeof uname},
        {"ans", ans, sizeof ans},
        {"nodesource", &nodesource, sizeof nodesource},
        {"nopage", nopage, sizeof nopage},
        {"hostctrl", hostctrl, sizeof hostctrl},
        {"hostdata", hostdata, sizeof hostdata},
    };
    for (const auto &t : tables)
        std::memset(t.at, 'x', t.size);
    // The door started in the board's root, and a node scan under way.
    std::string before = std::filesystem::current_path().string();
    std::filesystem::create_directory(root / "rel");
    ASSERT_EQ(chdir(root.c_str()), 0);
    hoststart();
    hostscanbegin();

    door_reset();

    for (const auto &t : tables) {
        const auto *b = static_cast<const unsigned char *>(t.at);
        EXPECT_TRUE(std::all_of(b, b + t.size, [](auto c) { return c == 0; }))
            << t.name;
    }
    // No scan under way: a file whose own moment is spent is not tried
    // again (within a scan the scan's budget would still allow it), and
    // the signals the scan held come through again.
    int waited = 50;
    EXPECT_FALSE(hostpause(waited));
    sigset_t held;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &held), 0);
    EXPECT_FALSE(sigismember(&held, SIGHUP));
    // No start directory noted: a relative host directory is taken as it
    // was given.
    setenv("VELNORA_HOST", "talisman", 1);
    setenv("VELNORA_HOST_DIR", "rel", 1);
    choosenodesource();
    unsetenv("VELNORA_HOST");
    unsetenv("VELNORA_HOST_DIR");
    EXPECT_STREQ(hostctrl, "rel");
    nodesource = src_unchosen;
    // LiveNodes on again, and the node files not handed over yet: the
    // menu hands them to the kit again.
    fakekit::push_keys("Q");
    EXPECT_EQ(menukey(), 'Q');
    EXPECT_EQ(fakekit::watched().size(), 2 * handed);
    ASSERT_EQ(chdir(before.c_str()), 0);
}

} // namespace
