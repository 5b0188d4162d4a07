// The caller's time written back at exit: each rewritten format byte for
// byte except its time lines, EXITINFO.BBS at its size, and a file that
// cannot be replaced left whole.
#include "dos/host.h"
#include "dos/notice.h"
#include "fakes/dos_scratch.h"
#include "fakes/kit_drop_fixtures.h"
#include "kit/dropfile/drop_file.h"
#include "kit/dropfile/drop_search.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RewriteCase {
    const char *what;
    ODDropKind kind;
    std::string before, after;
    DoorTime used;
};

TEST(DropRewrite, OnlyTheTimeLinesChange) {
    const Lines ds = doorsys_remote(), ch = chain_remote(),
                sf = sfdoors_remote();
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
        {"DOOR.SYS, seconds above 32767", ODDropKind::doorsys,
         text(with(ds, {{18, "36000"}, {19, "600"}})),
         text(with(ds, {{18, "35875"}, {19, "598"}})), two},
        {"DOOR.SYS, seconds above 32767 and the sysop's time",
         ODDropKind::doorsys, text(with(ds, {{18, "36000"}, {19, "600"}})),
         text(with(ds, {{18, "36600"}, {19, "610"}})), given},
        {"DOOR.SYS, seconds past 32767 minutes' worth are not cut",
         ODDropKind::doorsys, text(with(ds, {{18, "2000000"}, {19, "32767"}})),
         text(with(ds, {{18, "1999875"}, {19, "32765"}})), two},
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
    // The door's clock, started with the caller's time.
    Timekeeper clock;
    // The write-back with the time the clock has left, as the exit has it.
    void write_back() {
        double now = kit_now();
        drop_file_write_back(clock.minutes_left(now), clock.seconds_left(now));
    }
    // Reads the drop file, and lets `seconds` of the caller's time pass.
    void start_and_spend(double seconds) {
        ASSERT_TRUE(drop_file_read());
        clock.start(kit_now() - seconds, od_control.user_timelimit, 0);
    }
    // The write-back, with what it says on standard error.
    std::string write_back_saying() {
        std::string log = top + "/stderr";
        std::fflush(stderr);
        int old_err = dup(2);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        dup2(fd, 2);
        close(fd);
        write_back();
        std::fflush(stderr);
        dup2(old_err, 2);
        close(old_err);
        std::string said = get(log);
        std::filesystem::remove(log);
        return said;
    }
    // The drop file read and written back 125 seconds on in a child
    // process that runs as nobody (when there is root to drop), its
    // standard error in `log` when one is named; the child's wait status.
    int write_back_as_nobody(const std::string &log = {}) {
        std::fflush(stderr);
        pid_t pid = fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            return -1;
        }
        if (pid == 0) {
            if (!log.empty()) {
                int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd < 0 || dup2(fd, 2) < 0) _exit(4);
            }
            // Root writes anywhere: the write-back runs as nobody.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            if (!drop_file_read()) _exit(5);
            clock.start(kit_now() - 125, od_control.user_timelimit, 0);
            write_back();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    // The entries of a directory, by name.
    static std::vector<std::string> entries(const std::string &d) {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(d))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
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
        chmod(path.c_str(), 0640);
        start_and_spend(125);
        write_back();
        EXPECT_EQ(get(path), c.after) << c.name;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << c.name;
        std::filesystem::remove(path);
    }
    // Nothing but the drop files themselves is left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A write-back killed before its rename leaves its new file beside the
// drop file: the next one clears it, and only what it would have made.
TEST_F(DropWriteBack, NewFilesLeftByAnEarlierWriteBackAreCleared) {
    std::string path = dir + "/DOOR.SYS";
    put(path, text(doorsys_remote()));
    for (const char *stale : {".DOOR.SYS.AbC123", ".DOOR.SYS.x9Z0qQ"})
        put(dir + "/" + stale, "half a drop file");
    const std::vector<std::string> kept = {
        ".CHAIN.TXT.AbC123", // another file's
        ".DOOR.SYS.AbC12",   // not its naming
        ".DOOR.SYS.AbC1234", ".DOOR.SYS.AbC-23",
        ".DOOR.SYSXAbC123",  "DOOR.SYS.AbC123",
    };
    for (const std::string &name : kept)
        put(dir + "/" + name, "someone's");
    // A directory and a link of its naming are not its files.
    std::filesystem::create_directory(dir + "/.DOOR.SYS.dir123");
    ASSERT_EQ(symlink("DOOR.SYS", (dir + "/.DOOR.SYS.lnk123").c_str()), 0);
    start_and_spend(125);
    write_back();
    EXPECT_EQ(get(path),
              text(with(doorsys_remote(), {{18, "2695"}, {19, "45"}})));
    std::vector<std::string> want = kept;
    for (const char *name :
         {"DOOR.SYS", ".DOOR.SYS.dir123", ".DOOR.SYS.lnk123"})
        want.emplace_back(name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(dir), want);
}

TEST_F(DropWriteBack, ReadOnlyDirectoryLeavesTheFileWhole) {
    std::string path = dir + "/DOOR.SYS";
    std::string before = text(doorsys_remote());
    put(path, before);
    // The file itself may be written: only the directory is read-only, so
    // the write-back must go through a new file beside it.
    chmod(path.c_str(), 0666);
    chmod(top.c_str(), 0755); // nobody must reach it
    chmod(dir.c_str(), 0555);
    std::string log = top + "/stderr";
    int status = write_back_as_nobody(log);
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get(path), before);
    EXPECT_NE(get(log).find(path), std::string::npos) << get(log);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator{}),
              1);
}

// The board may rewrite, replace or delete the drop file while the door
// runs (the node's next caller); the door's old caller must not come back.
TEST_F(DropWriteBack, AFileTheBoardChangedIsLeftAsItIs) {
    const std::string path_of = dir + "/DOOR.SYS";
    const std::string before = text(doorsys_remote());
    const std::string next_caller =
        text(with(doorsys_remote(), {{10, "Wren Ashby"}, {19, "90"}}));
    const std::string rewritten =
        text(with(doorsys_remote(), {{18, "2695"}, {19, "45"}}));
    struct {
        const char *what;
        std::function<void(const std::string &)> board;
        std::optional<std::string> after; // nullopt: no file
        bool said;
    } cases[] = {
        {"rewritten in place, the next caller",
         [&](const std::string &p) {
             std::ofstream(p, std::ios::binary | std::ios::trunc)
                 << next_caller;
         },
         next_caller, true},
        {"rewritten in place, as long as before",
         [&](const std::string &p) {
             std::string same_size = before;
             same_size[before.find("John")] = 'j';
             std::ofstream(p, std::ios::binary | std::ios::trunc) << same_size;
         },
         [&] {
             std::string s = before;
             s[before.find("John")] = 'j';
             return s;
         }(),
         true},
        {"replaced by a new file with the same bytes",
         [&](const std::string &p) {
             put(p + ".new", before);
             std::rename((p + ".new").c_str(), p.c_str());
         },
         before, true},
        {"deleted", [](const std::string &p) { std::filesystem::remove(p); },
         std::nullopt, true},
        {"only touched: still the board's file, written back",
         [](const std::string &p) {
             std::filesystem::last_write_time(
                 p, std::filesystem::file_time_type::clock::now());
         },
         rewritten, false},
    };
    for (const auto &c : cases) {
        put(path_of, before);
        start_and_spend(125);
        c.board(path_of);
        std::string said = write_back_saying();
        if (c.after)
            EXPECT_EQ(get(path_of), *c.after) << c.what;
        else
            EXPECT_FALSE(std::filesystem::exists(path_of)) << c.what;
        if (c.said) {
            EXPECT_NE(said.find(path_of), std::string::npos) << c.what << said;
            EXPECT_NE(said.find("changed while the door ran"),
                      std::string::npos)
                << c.what << said;
        } else {
            EXPECT_EQ(said, "") << c.what;
        }
        // No new file of the door's is left beside it.
        std::vector<std::string> want;
        if (c.after) want.push_back("DOOR.SYS");
        EXPECT_EQ(entries(dir), want) << c.what;
        std::filesystem::remove(path_of);
    }
}

// The new file is still the board's: its owner, group and mode (other
// owners only when run as root, who may hand files to others; as any other
// user the file stays that user's). A drop file reached through a symbolic
// link is updated where the link points, and the link stays.
TEST_F(DropWriteBack, OwnerModeAndLinksAreKept) {
    const bool root = geteuid() == 0;
    const std::string store = top + "/store";
    std::filesystem::create_directories(store);
    const std::string before = text(doorsys_remote());
    const std::string after =
        text(with(doorsys_remote(), {{18, "2695"}, {19, "45"}}));
    struct {
        const char *what;
        const char *link; // nullptr: a plain file
        mode_t mode;
        uid_t uid;
        gid_t gid;
    } cases[] = {
        {"plain file, the board's user, 0600", nullptr, 0600, 1234, 5678},
        {"plain file, another group, 0640", nullptr, 0640, 0, 5678},
        {"absolute link to another directory", "/store/DOOR.SYS", 0600, 1234,
         5678},
        {"relative link", "../store/DOOR.SYS", 0644, 1234, 1234},
    };
    for (const auto &c : cases) {
        std::string link = dir + "/DOOR.SYS";
        std::string target = link;
        if (c.link) {
            std::string to = c.link[0] == '/' ? top + c.link : c.link;
            target = store + "/DOOR.SYS";
            std::filesystem::create_symlink(to, link);
        }
        put(target, before);
        const uid_t uid = root ? c.uid : geteuid();
        const gid_t gid = root ? c.gid : getegid();
        ASSERT_EQ(chown(target.c_str(), uid, gid), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        start_and_spend(125);
        EXPECT_EQ(write_back_saying(), "") << c.what;
        EXPECT_EQ(get(target), after) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(st.st_uid, uid) << c.what;
        EXPECT_EQ(st.st_gid, gid) << c.what;
        if (c.link) {
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.what;
            EXPECT_EQ(std::filesystem::read_symlink(link).string(),
                      c.link[0] == '/' ? top + c.link : c.link)
                << c.what;
            EXPECT_EQ(entries(store), std::vector<std::string>{"DOOR.SYS"})
                << c.what;
        }
        EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"}) << c.what;
        std::filesystem::remove(link);
        std::filesystem::remove(target);
    }
}

// The pwrite calls of the DOS layer's table, as (offset, bytes).
std::vector<std::pair<off_t, std::string>> pwrites;
ssize_t record_pwrite(int fd, const void *buf, std::size_t n, off_t offset) {
    pwrites.emplace_back(offset,
                         std::string(static_cast<const char *>(buf), n));
    return dos_system_host().pwrite(fd, buf, n, offset);
}

// A drop file with a second name (a hard link the board reads too) keeps
// both: it is written over in place, and only from its first changed
// byte on.
TEST_F(DropWriteBack, AFileWithOtherNamesKeepsThem) {
    const Lines ds = doorsys_remote();
    const std::string other = top + "/board/DOOR.SYS";
    std::filesystem::create_directories(top + "/board");
    struct {
        const char *what;
        std::string before, after;
        double spent;
    } cases[] = {
        {"the same size", text(ds), text(with(ds, {{18, "2695"}, {19, "45"}})),
         125},
        {"shorter", text(with(ds, {{18, "1000"}, {19, "17"}})),
         text(with(ds, {{18, "875"}, {19, "15"}})), 125},
        {"longer: the sysop's extra time",
         text(with(ds, {{18, "999"}, {19, "17"}})),
         text(with(ds, {{18, "1599"}, {19, "27"}})), -600},
    };
    for (const auto &c : cases) {
        const std::string path = dir + "/DOOR.SYS";
        put(path, c.before);
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        struct stat was {};
        ASSERT_EQ(stat(path.c_str(), &was), 0);
        start_and_spend(c.spent);
        pwrites.clear();
        dos_host().pwrite = record_pwrite;
        std::string said = write_back_saying();
        dos_host() = dos_system_host();
        EXPECT_EQ(said, "") << c.what;
        EXPECT_EQ(get(path), c.after) << c.what;
        EXPECT_EQ(get(other), c.after) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, was.st_ino) << c.what;
        EXPECT_EQ(st.st_nlink, 2u) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << c.what;
        EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"}) << c.what;
        // Lines 1 to 17 are never written again; at the same size only
        // the digits that change are.
        const std::size_t line18 = text(first(ds, 17)).size();
        ASSERT_FALSE(pwrites.empty()) << c.what;
        std::size_t written = 0;
        for (const auto &[offset, bytes] : pwrites) {
            EXPECT_GE(static_cast<std::size_t>(offset), line18) << c.what;
            written += bytes.size();
        }
        if (c.before.size() == c.after.size()) {
            EXPECT_LE(written, std::string("695\r\n45").size()) << c.what;
        }
        std::filesystem::remove(path);
        std::filesystem::remove(other);
    }
}

// A door that runs as another user than the board's cannot hand a new file
// to the board's user: it writes the file over in place instead, so the
// board can still read it.
TEST_F(DropWriteBack, AnotherUsersFileIsWrittenOverInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
    std::string path = dir + "/DOOR.SYS";
    put(path, text(doorsys_remote()));
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    chmod(top.c_str(), 0755);
    chmod(dir.c_str(), 0777);
    int status = write_back_as_nobody();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get(path),
              text(with(doorsys_remote(), {{18, "2695"}, {19, "45"}})));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"DOOR.SYS"});
}

// A board that writes DOOR32.SYS and an older file beside it (WWIV writes
// CHAIN.TXT too) gets the caller's time back in the older one, when it is
// the same caller's.
TEST_F(DropWriteBack, TheFilesBesideDoor32OfTheSameCaller) {
    const std::string door32 = text(door32_remote());
    const Lines ds = doorsys_remote(), ch = chain_remote(),
                sf = sfdoors_remote();
    struct {
        const char *what;
        const char *name;
        std::string before;
        bool written;
    } cases[] = {
        {"CHAIN.TXT, the name in capitals", "CHAIN.TXT", text(ch), true},
        {"DOOR.SYS, the same name and node", "door.sys", text(ds), true},
        {"SFDOORS.DAT", "SFDOORS.DAT", text(sf), true},
        {"DOOR.SYS under the caller's alias, another name", "DOOR.SYS",
         text(with(ds, {{10, "Johnny Public"}, {36, "JQP"}})), true},
        {"CHAIN.TXT with no real name, the caller's alias", "CHAIN.TXT",
         text(with(ch, {{3, ""}})), true},
        {"CHAIN.TXT of another caller", "CHAIN.TXT",
         text(with(ch, {{2, "WREN"}, {3, "WREN ASHBY"}})), false},
        // CHAIN.TXT has no node: a name in one file's alias line and the
        // other's name line is no match.
        {"CHAIN.TXT of another whose alias is the caller's name", "CHAIN.TXT",
         text(with(ch, {{2, "JOHN Q PUBLIC"}, {3, "REAL OTHER PERSON"}})),
         false},
        {"CHAIN.TXT of another with no real name, alias the caller's name",
         "CHAIN.TXT", text(with(ch, {{2, "JOHN Q PUBLIC"}, {3, ""}})), false},
        {"DOOR.SYS with the caller's alias in its name line", "DOOR.SYS",
         text(with(ds, {{10, "JQP"}, {36, ""}})), false},
        {"DOOR.SYS of another caller", "DOOR.SYS",
         text(with(ds, {{10, "Wren Ashby"}, {36, "Wren"}})), false},
        {"DOOR.SYS of the same name on another node", "DOOR.SYS",
         text(with(ds, {{4, "5"}})), false},
        {"DOOR.SYS that does not read as one", "DOOR.SYS",
         text(with(ds, {{1, "nonsense"}})), false},
    };
    for (const auto &c : cases) {
        std::string d32 = dir + "/DOOR32.SYS", path = dir + "/" + c.name;
        put(d32, door32);
        put(path, c.before);
        start_and_spend(125);
        EXPECT_EQ(write_back_saying(), "") << c.what;
        std::string want = c.before;
        if (c.written)
            want =
                drop_rewrite(drop_name_kind(c.name)->kind, c.before, {2, 125});
        EXPECT_EQ(get(path), want) << c.what;
        if (c.written) {
            EXPECT_NE(get(path), c.before) << c.what;
        }
        EXPECT_EQ(get(d32), door32) << c.what;
        EXPECT_EQ(entries(dir).size(), 2u) << c.what;
        std::filesystem::remove(d32);
        std::filesystem::remove(path);
    }
    // Two of them beside it, both the caller's: both written back.
    put(dir + "/DOOR32.SYS", door32);
    put(dir + "/CHAIN.TXT", text(ch));
    put(dir + "/DOOR.SYS", text(ds));
    start_and_spend(125);
    write_back();
    EXPECT_EQ(get(dir + "/CHAIN.TXT"), text(with(ch, {{16, "    2695.00"}})));
    EXPECT_EQ(get(dir + "/DOOR.SYS"),
              text(with(ds, {{18, "2695"}, {19, "45"}})));
}

// A file beside DOOR32.SYS is written only where it lies: a link into
// another node's directory is that node's file.
TEST_F(DropWriteBack, AFileBesideDoor32IsWrittenOnlyInItsDirectory) {
    const std::string door32 = text(door32_remote());
    const std::string before = text(chain_remote());
    const std::string after = text(with(chain_remote(), {{16, "    2695.00"}}));
    const std::string node2 = top + "/node2";
    std::filesystem::create_directories(node2);
    struct {
        const char *what;
        std::string link_to; // where CHAIN.TXT points
        std::string target;  // the file there
        bool written;
    } cases[] = {
        {"absolute link to another node's file", node2 + "/CHAIN.TXT",
         node2 + "/CHAIN.TXT", false},
        {"relative link to another node's file", "../node2/CHAIN.TXT",
         node2 + "/CHAIN.TXT", false},
        {"link to a file in its own directory", "chain.kept",
         dir + "/chain.kept", true},
    };
    for (const auto &c : cases) {
        put(dir + "/DOOR32.SYS", door32);
        put(c.target, before);
        std::filesystem::create_symlink(c.link_to, dir + "/CHAIN.TXT");
        start_and_spend(125);
        EXPECT_EQ(write_back_saying(), "") << c.what;
        EXPECT_EQ(get(c.target), c.written ? after : before) << c.what;
        EXPECT_TRUE(std::filesystem::is_symlink(dir + "/CHAIN.TXT")) << c.what;
        EXPECT_EQ(get(dir + "/DOOR32.SYS"), door32) << c.what;
        std::filesystem::remove(dir + "/CHAIN.TXT");
        std::filesystem::remove(c.target);
        std::filesystem::remove(dir + "/DOOR32.SYS");
    }
}

// Synchronet's hangup.now, asked for beside its DOOR32.SYS on a hang-up, is
// a file call of the DOS layer like every other: a refusal there is a
// notice for the sysop through the sink, and nothing is left behind.
std::vector<std::string> notices;
void keep_notice(const char *line) {
    notices.emplace_back(line);
}
int refuse_hang_up_file(const char *path, int flags, mode_t mode) {
    std::string_view p(path);
    if (p.size() >= 10 && p.substr(p.size() - 10) == "hangup.now") {
        errno = EACCES;
        return -1;
    }
    return dos_system_host().open(path, flags, mode);
}

TEST_F(DropWriteBack, TheHangUpRequestGoesThroughTheDosLayer) {
    struct {
        const char *what;
        bool refused;
    } cases[] = {
        {"the board's directory takes it", false},
        {"the DOS layer refuses the file", true},
    };
    for (const auto &c : cases) {
        put(dir + "/DOOR32.SYS", text(door32_remote()));
        start_and_spend(10);
        notices.clear();
        dos_set_notice_sink(keep_notice);
        if (c.refused) dos_host().open = refuse_hang_up_file;
        std::string said;
        {
            std::fflush(stderr);
            std::string log = top + "/stderr";
            int old_err = dup(2);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            close(fd);
            drop_file_hang_up_request();
            std::fflush(stderr);
            dup2(old_err, 2);
            close(old_err);
            said = get(log);
            std::filesystem::remove(log);
        }
        dos_host() = dos_system_host();
        dos_set_notice_sink(dos_notice_to_stderr);
        EXPECT_EQ(said, "") << c.what; // nothing printed from down here
        bool made = std::filesystem::exists(dir + "/hangup.now");
        EXPECT_EQ(made, !c.refused) << c.what;
        if (c.refused) {
            ASSERT_EQ(notices.size(), 1u) << c.what;
            EXPECT_NE(notices[0].find("Could not ask the board to hang up: "),
                      std::string::npos)
                << notices[0];
            EXPECT_NE(notices[0].find("hangup.now: "), std::string::npos)
                << notices[0];
        } else {
            EXPECT_EQ(notices, std::vector<std::string>{}) << c.what;
        }
        std::filesystem::remove(dir + "/hangup.now");
        std::filesystem::remove(dir + "/DOOR32.SYS");
    }
}

} // namespace
