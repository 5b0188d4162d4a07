// The caller's time written back at exit: each rewritten format byte for
// byte except its time lines, EXITINFO.BBS at its size, and a file that
// cannot be replaced left whole.
#include "fakes/dos_scratch.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/kit_state.h"
#include "kit_drop_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// `before` and `after` are whole files, so a byte changed outside the time lines fails the
// comparison as well.
struct RewriteCase {
    const char *what;
    ODDropKind kind;
    std::string before, after;
    DoorTime used;
};

TEST(DropRewrite, OnlyTheTimeLinesChange) {
    const Lines ds = doorsys_remote(), ch = chain_remote(),
                sf = sfdoors_remote();
    // Each value is whole minutes and then seconds: 125 seconds are 2 whole minutes. Taken from 47
    // minutes and 2820 seconds they leave 45 and 2695. Negative use is time added, so {-10, -600}
    // leads to 57 and 3420.
    const DoorTime two{2, 125}, none{0, 0}, given{-10, -600}, all{47, 2820};
    const RewriteCase cases[] = {
        {"DOOR.SYS, CR LF", ODDropKind::doorsys, text(ds),
         text(with(ds, {{18, "2695"}, {19, "45"}})), two},
        {"DOOR.SYS, LF, 31 lines", ODDropKind::doorsys,
         text(first(ds, 31), "\n"),
         text(with(first(ds, 31), {{18, "2695"}, {19, "45"}}), "\n"), two},
        {"DOOR.SYS, mixed ends and Ctrl-Z", ODDropKind::doorsys,
         text(first(ds, 18), "\n") + text(Lines(ds.begin() + 18, ds.end())) +
             "\x1a",
         text(with(first(ds, 18), {{18, "2695"}}), "\n") +
             text(with(Lines(ds.begin() + 18, ds.end()), {{1, "45"}})) + "\x1a",
         two},
        {"DOOR.SYS, time used up", ODDropKind::doorsys, text(ds),
         text(with(ds, {{18, "0"}, {19, "0"}})), all},
        {"DOOR.SYS, sysop's extra minutes", ODDropKind::doorsys, text(ds),
         text(with(ds, {{18, "3420"}, {19, "57"}})), given},
        {"DOOR.SYS, unlimited stays capped", ODDropKind::doorsys,
         text(with(ds, {{18, "32767"}, {19, "32767"}})),
         text(with(ds, {{18, "32767"}, {19, "32767"}})), given},
        {"DOOR.SYS, nothing used", ODDropKind::doorsys, text(ds), text(ds),
         none},
        {"CHAIN.TXT, the seconds field keeps its width", ODDropKind::chain,
         text(ch, "\n"), text(with(ch, {{16, "    2695.00"}}), "\n"), two},
        {"CHAIN.TXT, a bare number", ODDropKind::chain,
         text(with(ch, {{16, "2820"}})), text(with(ch, {{16, "2695"}})), two},
        {"SFDOORS.DAT", ODDropKind::sfdoors, text(sf),
         text(with(sf, {{7, "45"}})), two},
        {"DORINFO is left as written", ODDropKind::dorinfo,
         text(dorinfo_remote()), text(dorinfo_remote()), two},
        {"DOOR32.SYS is left as written", ODDropKind::door32,
         text(door32_remote()), text(door32_remote()), two},
        {"CALLINFO.BBS is left as written", ODDropKind::callinfo,
         text(callinfo_remote()), text(callinfo_remote()), two},
    };
    for (const RewriteCase &c : cases)
        EXPECT_EQ(drop_rewrite(c.kind, c.before, c.used), c.after) << c.what;
}

// Builds a record whose filler follows from each byte's position, so shifted or overwritten data
// is noticed, and then lays the two time words over it, low byte first. The same call with the new
// values gives the expected result.
std::string record(std::size_t size, std::size_t limit_at, unsigned limit,
                   std::size_t elapsed_at, unsigned elapsed) {
    std::string b(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<char>(i * 7 + 3); // every byte tells if it moved
    b[limit_at] = static_cast<char>(limit & 0xff);
    b[limit_at + 1] = static_cast<char>(limit >> 8);
    b[elapsed_at] = static_cast<char>(elapsed & 0xff);
    b[elapsed_at + 1] = static_cast<char>(elapsed >> 8);
    return b;
}

// Time used comes off the limit and goes onto the elapsed word: 47 and 13 become 45 and 15. An
// unlimited 65535 is treated as an ordinary number and becomes 65533. With ten minutes added, 47
// becomes 57, while 5 - 10 stops at 0 and does not wrap round to a huge unsigned value.
TEST(DropRewrite, ExitinfoTimeFieldsOnly) {
    struct {
        const char *what;
        std::size_t size, limit_at, elapsed_at;
        unsigned limit, elapsed, new_limit, new_elapsed;
        DoorTime used;
    } cases[] = {
        {"RemoteAccess", 2363, 1293, 721, 47, 13, 45, 15, {2, 125}},
        {"QuickBBS", 903, 435, 387, 60, 0, 58, 2, {2, 125}},
        {"unlimited Word", 2363, 1293, 721, 65535, 0, 65533, 2, {2, 125}},
        {"sysop's time, Elapsed not below 0",
         2363,
         1293,
         721,
         47,
         5,
         57,
         0,
         {-10, -600}},
    };
    for (const auto &c : cases) {
        std::string before =
            record(c.size, c.limit_at, c.limit, c.elapsed_at, c.elapsed);
        std::string want = record(c.size, c.limit_at, c.new_limit, c.elapsed_at,
                                  c.new_elapsed);
        EXPECT_EQ(drop_rewrite(ODDropKind::exitinfo, before, c.used), want)
            << c.what;
    }
    // 1000 bytes match neither layout, so there is no known place for the time and the data must
    // come back untouched.
    std::string odd(1000, 'x');
    EXPECT_EQ(drop_rewrite(ODDropKind::exitinfo, odd, {2, 125}), odd);
}

// Through the kit: the file read at start-up, the clock run for a while,
// the write-back at exit.
class DropWriteBack : public DosScratch {
  protected:
    std::string dir;
    void SetUp() override {
        DosScratch::SetUp();
        dir = map('C', "c");
        ASSERT_EQ(dos_chdir("C:\\"), 0);
        std::memset(&od_control, 0, sizeof od_control);
        unsetenv("RA");
        unsetenv("QUICK");
        unsetenv("PCB");
        unsetenv("BBS");
    }
    // Reads the drop file, and lets `seconds` of the caller's time pass.
    void start_and_spend(double seconds) {
        // In a helper, ASSERT only returns from the helper itself, so after a failed read the
        // clock is not started but the calling test carries on.
        ASSERT_TRUE(drop_file_read());
        // The start is set back instead of waiting, so the time appears spent at once. This has to
        // follow the read, which fills in user_timelimit.
        kit.clock.start(kit_now() - seconds, od_control.user_timelimit, 0);
    }
};

TEST_F(DropWriteBack, EachFormatAfterItsTime) {
    struct {
        const char *name;
        std::string before, after;
    } cases[] = {
        {"door.sys", text(doorsys_remote()),
         text(with(doorsys_remote(), {{18, "2695"}, {19, "45"}}))},
        {"Chain.Txt", text(chain_remote(), "\n"),
         text(with(chain_remote(), {{16, "    2695.00"}}), "\n")},
        {"SFDOORS.DAT", text(sfdoors_remote()),
         text(with(sfdoors_remote(), {{7, "45"}}))},
        {"DORINFO1.DEF", text(dorinfo_remote()), text(dorinfo_remote())},
        {"DOOR32.SYS", text(door32_remote()), text(door32_remote())},
    };
    for (const auto &c : cases) {
        std::string path = dir + "/" + c.name;
        put(path, c.before);
        // An unusual mode, so that a replacement file created with default permissions would be
        // noticed.
        chmod(path.c_str(), 0640);
        start_and_spend(125);
        drop_file_write_back();
        EXPECT_EQ(get(path), c.after) << c.name;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << c.name;
        // Leaves the directory empty for the next format, since the search would otherwise choose
        // between the two files.
        std::filesystem::remove(path);
    }
    // Nothing but the drop files themselves is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(DropWriteBack, ReadOnlyDirectoryLeavesTheFileWhole) {
    std::string path = dir + "/DOOR.SYS";
    std::string before = text(doorsys_remote());
    put(path, before);
    // The file itself may be written: only the directory is read-only, so
    // the write-back must go through a new file beside it.
    chmod(path.c_str(), 0666);
    chmod(top.c_str(), 0755); // nobody must reach it
    // Without write permission on the directory no new file can be created in it or renamed over
    // the old one.
    chmod(dir.c_str(), 0555);
    std::string log = top + "/stderr";
    // Dropping root cannot be undone within a process, so it is done in a child. The child's
    // changes to od_control and the clock also stay out of this process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Opened before the change of user, because nobody may not create files in the scratch
        // directory; the open descriptor stays usable afterwards.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(4);
        // Root writes anywhere: the write-back runs as nobody.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // The child reports through exit codes and not through ASSERT, whose results would be lost
        // with the process. Each failing step has its own number, so the status below tells which
        // one it was.
        if (!drop_file_read()) _exit(5);
        kit.clock.start(kit_now() - 125, od_control.user_timelimit, 0);
        drop_file_write_back();
        // _exit skips exit handlers and stream flushing, and keeps the child from returning into
        // the test runner and going on with the remaining tests.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Restored before the first ASSERT, which may leave the test early: the scratch files could
    // not be removed from a read-only directory.
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get(path), before);
    // The failure must be reported, and by the file's full path.
    EXPECT_NE(get(log).find(path), std::string::npos) << get(log);
    // Counts the directory's entries: only DOOR.SYS may remain, with no half-written replacement
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator{}),
              1);
}

} // namespace
