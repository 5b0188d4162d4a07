// The kit's watch on the door's files: the kernel's notices for the names
// asked for (case-blind, a directory that appears later included), nothing
// for other files beside them, changes gathered to one per interval, and
// none handed over where the door could not draw over its own screen. Time
// is passed in, so the intervals are exact. The kit's fixture starts each
// test with no watch.
#include "dos/host.h"
#include "fakes/kit_fixture.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FileWatch : public KitStateTest {
  protected:
    void SetUp() override {
        KitStateTest::SetUp();
        char name[] = "/tmp/velnora-watch-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        file_watch::listen(true);
    }
    void TearDown() override {
        file_watch::listen(false);
        KitStateTest::TearDown();
        fs::remove_all(dir);
    }

    static void write(const fs::path &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // What one round of the wait would see at `now`: the notices waiting
    // read, then whether a change is handed over.
    static bool round(double now) {
        int fd = file_watch::fd();
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 200) > 0) file_watch::ready(now);
        }
        return file_watch::hand_over(now);
    }

    fs::path dir;
};

TEST_F(FileWatch, NamedFilesCountOthersBesideThemDoNot) {
    ASSERT_TRUE(file_watch::add((dir / "whoson.1").c_str()));
    write(dir / "page.001", "for node 1");
    EXPECT_FALSE(round(10.0));
    EXPECT_GT(file_watch::seconds_to_due(10.0), 100);

    // Found case-blind, as the door finds it.
    write(dir / "WHOSON.1", "Ann");
    EXPECT_FALSE(round(20.0)); // noted; handed over once it has settled
    EXPECT_NEAR(file_watch::seconds_to_due(20.0), file_watch::settle_seconds,
                1e-9);
    EXPECT_EQ(file_watch::fd(), -1); // nothing more to wait for meanwhile
    EXPECT_TRUE(file_watch::hand_over(20.0 + file_watch::settle_seconds));
    EXPECT_TRUE(file_watch::handed_over());
    EXPECT_FALSE(file_watch::handed_over());

    // Removed and made again: both count.
    fs::remove(dir / "WHOSON.1");
    EXPECT_FALSE(round(30.0));
    EXPECT_TRUE(round(31.0));
}

TEST_F(FileWatch, AFileWrittenOftenIsOneChangePerInterval) {
    ASSERT_TRUE(file_watch::add((dir / "node.dab").c_str()));
    write(dir / "node.dab", "0");
    double t = 100.0;
    int handed = 0;
    // A write every 10 ms for 3 s of the kit's time.
    for (int i = 0; i < 300; ++i, t += 0.01) {
        std::ofstream(dir / "node.dab", std::ios::binary | std::ios::app)
            << 'x';
        if (round(t)) ++handed;
    }
    EXPECT_GE(handed, 5);
    EXPECT_LE(handed, static_cast<int>(3 / file_watch::interval_seconds) + 1);
}

TEST_F(FileWatch, ADirectoryThatAppearsLaterIsWatchedThen) {
    // A node's own directory the board has not made yet.
    ASSERT_TRUE(file_watch::add((dir / "3" / "node.use").c_str()));
    fs::create_directory(dir / "3");
    EXPECT_FALSE(round(1.0));
    EXPECT_TRUE(round(2.0));
    write(dir / "3" / "node.use", "Ann\nreading mail\n");
    EXPECT_FALSE(round(3.0));
    EXPECT_TRUE(round(4.0));
}

TEST_F(FileWatch, HeldWhileTheDoorCannotDrawOverItsOwnScreen) {
    ASSERT_TRUE(file_watch::add((dir / "whoson.2").c_str()));

    // The kit wrote below the menu (a warning): held until the door has
    // cleared its screen and listens again.
    ++kit.writes;
    write(dir / "whoson.2", "Bob");
    EXPECT_FALSE(round(1.0));
    EXPECT_EQ(file_watch::fd(), -1);
    EXPECT_GT(file_watch::seconds_to_due(5.0), 100); // no spinning
    file_watch::listen(false);
    file_watch::screen_cleared();
    file_watch::listen(true);
    EXPECT_FALSE(round(5.0));
    EXPECT_TRUE(round(6.0));

    // Nor while a chat runs, nor to a plain-text terminal.
    kit.chat.running = true;
    write(dir / "whoson.2", "Bob Byte");
    EXPECT_FALSE(round(10.0));
    EXPECT_FALSE(round(11.0));
    kit.chat.running = false;
    kit.screens.set_display(ODDisplay::plain);
    EXPECT_FALSE(round(12.0));
    kit.screens.set_display(ODDisplay::ansi);
    EXPECT_FALSE(round(13.0));
    EXPECT_TRUE(round(14.0));

    // Not listening (a prompt, the viewer): nothing is read or handed over.
    file_watch::listen(false);
    write(dir / "whoson.2", "Bob");
    EXPECT_EQ(file_watch::fd(), -1);
    EXPECT_FALSE(file_watch::hand_over(20.0));
    file_watch::listen(true);
    EXPECT_FALSE(round(21.0));
    EXPECT_TRUE(round(22.0));
}

TEST_F(FileWatch, NoNoticesWhereTheDirectoryCannotBeWatched) {
    EXPECT_FALSE(file_watch::add((dir / "none" / "deeper" / "x").c_str()));
    EXPECT_FALSE(file_watch::add(""));
    EXPECT_FALSE(round(1.0));
}

// Where the kernel gives no notices (refused here; on a shared filesystem
// it gives only this machine's), the files are looked at again every few
// seconds while the door listens: a file written, made or removed counts,
// one left alone does not, and the door's own read after a change is the
// new starting point. With notices on a local disk there is no timer.
TEST_F(FileWatch, NoNoticesFilesAreLookedAtAgainOnATimer) {
    DosHost &h = dos_host();
    h.inotify_init1 = [](int) {
        errno = EMFILE;
        return -1;
    };
    write(dir / "WHOSON.1", "Ann");
    ASSERT_TRUE(file_watch::add((dir / "whoson.1").c_str()));
    ASSERT_TRUE(file_watch::add((dir / "whoson.2").c_str()));
    EXPECT_EQ(file_watch::fd(), -1);
    double every = file_watch::reread_seconds;
    EXPECT_NEAR(file_watch::seconds_to_due(10.0), every, 1e-9);
    EXPECT_FALSE(round(10.0 + every)); // looked at: nothing changed

    struct Case {
        const char *what;
        void (*change)(const fs::path &);
    } cases[] = {
        {"written (found in capitals)",
         [](const fs::path &d) { write(d / "WHOSON.1", "Ann Archer"); }},
        {"made", [](const fs::path &d) { write(d / "whoson.2", "Bob"); }},
        {"removed", [](const fs::path &d) { fs::remove(d / "WHOSON.1"); }},
    };
    double t = 100.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(round(t)); // the door's read of the last change
        t += every;
        c.change(dir);
        EXPECT_FALSE(round(t)); // seen, then settled
        EXPECT_TRUE(round(t + file_watch::settle_seconds));
        t += every + 1;
        EXPECT_FALSE(round(t)); // the same again is no change
    }

    // The door's interval, and not while it is away from its menu.
    file_watch::reread_every(0.5);
    file_watch::listen(false);
    EXPECT_GT(file_watch::seconds_to_due(t), 100);
    file_watch::listen(true);
    EXPECT_FALSE(round(t + every));
    EXPECT_NEAR(file_watch::seconds_to_due(t + every), 0.5, 1e-9);
    h = dos_system_host();
}

TEST_F(FileWatch, WithNoticesOnALocalDiskNothingIsReadOnATimer) {
    ASSERT_TRUE(file_watch::add((dir / "whoson.1").c_str()));
    write(dir / "whoson.1", "Ann");
    EXPECT_TRUE(round(1.0) || round(2.0));
    EXPECT_GT(file_watch::seconds_to_due(3.0), 100);
}

} // namespace
