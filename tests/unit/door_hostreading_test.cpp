// Other boards' files read as their writers leave them: under the board's
// own locks, while a record is being rewritten, with a file held past the
// door's tries, missing, or found empty.
#include "fakes/node_hosts.h"

#include "dos/host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

// -- reading under the host's locks ---------------------------------------

// A child process that locks bytes [at, at+len) of `path` as a host writer
// does, writes `first`, waits `ms`, writes `second` and lets go.
pid_t hostwriter(const fs::path &path, off_t at, off_t len, bool useflock,
                 const Bytes &first, const Bytes &second, int ms,
                 int ready[2]) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = open(path.c_str(), O_RDWR);
    if (useflock) {
        flock(fd, LOCK_EX);
    } else {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = at;
        fl.l_len = len;
        fcntl(fd, F_SETLK, &fl);
    }
    (void)!pwrite(fd, first.data(), first.size(), at);
    (void)!write(ready[1], "x", 1);
    usleep(static_cast<useconds_t>(ms) * 1000);
    (void)!pwrite(fd, second.data(), second.size(), at);
    _exit(0);
}

// Runs `meanwhile` while a host writer (hostwriter, its arguments) holds
// its lock, from the moment `first` is written; then waits for the writer.
template <typename F>
void whilewriting(const fs::path &path, off_t at, off_t len, bool useflock,
                  const Bytes &first, const Bytes &second, int ms,
                  F meanwhile) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = hostwriter(path, at, len, useflock, first, second, ms, ready);
    char x;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    meanwhile();
    int status;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(NodeData, RecordBeingRewrittenIsReadOnceTheWriterIsDone) {
    const struct {
        const char *what;
        int ms;           // how long the writer keeps its lock
        const char *who2; // what node 2 then shows
    } cases[] = {
        {"short hold: the finished record", 150, "Bob Byte"},
        {"held past the door's tries: as before", 1500, "Ann Archer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)},
                   {"Ann Archer", "Bob Byte"});
        whoson();
        ASSERT_STREQ(who[2], "Ann Archer");
        // Half a record while locked: a new user number but the old status
        // bytes; finished, Bob on node 2 in the file section.
        Bytes half = sbbsrec(0, 0, 2, 0).substr(0, 5);
        std::chrono::steady_clock::duration took{};
        whilewriting(host / "ctrl" / "node.dab", 15, 15, false, half,
                     sbbsrec(3, 10, 2, 0), c.ms, [&took] {
                         auto start = std::chrono::steady_clock::now();
                         whoson();
                         took = std::chrono::steady_clock::now() - start;
                     });
        EXPECT_STREQ(who[2], c.who2);
        EXPECT_NE(std::string(where[2]), "");
        // Never waits on the host for long.
        EXPECT_LT(took, std::chrono::seconds(2));
    }
}

TEST_F(NodeData, WwivInstancesReadUnderTheHostsFlock) {
    wwiv(wwivrec(0, 0, 65535) + wwivrec(1, ONLINE | MSGAVAIL, 5),
         {{"ANN ARCHER", 1}, {"BOB BYTE", 2}});
    whoson();
    EXPECT_EQ(nodesource, src_wwiv);
    EXPECT_STREQ(who[1], "Waiting for a caller");
    EXPECT_STREQ(who[2], "ANN ARCHER");
    EXPECT_STREQ(where[2], "In A Door");

    // The host holds its whole-file lock while it rewrites instance 2.
    whilewriting(host / "data" / "instance.dat", 200, 0, true, Bytes(100, '\0'),
                 wwivrec(2, ONLINE | MSGAVAIL, 39), 150, whoson);
    EXPECT_STREQ(who[2], "BOB BYTE");
    EXPECT_STREQ(where[2], "Entering A message");
}

// The board's user-name file held by its writer past the door's tries (a
// new user being added): the node keeps the caller it showed, rather than
// losing the name for a scan.
TEST_F(NodeData, NameFileHeldKeepsTheCallerShown) {
    const struct {
        const char *what;
        const char *kind;
        fs::path names; // under the host tree
        bool useflock;
        int node;
        const char *who;
    } cases[] = {
        {"Synchronet name.dat", "synchronet", "data/user/name.dat", false, 2,
         "Ann Archer"},
        {"WWIV names.lst", "wwiv", "data/names.lst", true, 2, "ANN ARCHER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        if (std::strcmp(c.kind, "synchronet") == 0) {
            synchronet({sbbsrec(0, 0, 0, 0), sbbsrec(3, 8, 1, 0)},
                       {"Ann Archer"});
        } else {
            wwiv(wwivrec(0, 0, 65535) + wwivrec(1, ONLINE | MSGAVAIL, 5),
                 {{"ANN ARCHER", 1}});
        }
        whoson();
        ASSERT_STREQ(who[c.node], c.who);
        Bytes same = hostget(c.names);
        whilewriting(host / c.names, 0, 0, c.useflock, same, same, 1500,
                     whoson);
        EXPECT_STREQ(who[c.node], c.who);
        EXPECT_STREQ(where[c.node], "In A Door");
    }
}

// What a board can leave unreadable for a long while: a file its writer
// keeps locked, or node files never whole. Ready to read, the node files
// of `kind`; `hold` then makes them unreadable (a descriptor holding the
// lock, -1 when there is none), `release` readable again.
struct HeldHost {
    const char *what;
    const char *kind;
    void (*lay_out)(const fs::path &host);
    int (*hold)(const fs::path &host);
    void (*release)(const fs::path &host, int fd);
    const char *who2; // node 2's caller, once readable
};

void hosttreeput(const fs::path &p, const Bytes &b) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << b;
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << p;
}

// A classic fcntl write lock of the whole file: Synchronet's writers take
// open-file-description locks, which conflict with it, and the door's own
// locks conflict with it even in this process.
int lockwhole(const fs::path &p) {
    int fd = open(p.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_SETLK, &fl), 0);
    return fd;
}

// Synchronet with a caller on each of its eight nodes, "Caller 1" to
// "Caller 8".
void sbbseightcallers(const fs::path &h) {
    Bytes dab;
    for (int n = 0; n < 8; ++n)
        dab += sbbsrec(3, 8, n + 1, 0);
    hosttreeput(h / "ctrl/node.dab", dab);
    Bytes names;
    for (int n = 0; n < 8; ++n)
        names += sbbsname("Caller " + std::to_string(n + 1));
    hosttreeput(h / "data/user/name.dat", names);
}

const HeldHost heldhosts[] = {
    {"Synchronet node.dab locked", "synchronet", sbbseightcallers,
     [](const fs::path &h) { return lockwhole(h / "ctrl/node.dab"); },
     [](const fs::path &, int fd) { close(fd); }, "Caller 2"},
    {"Synchronet name.dat locked", "synchronet", sbbseightcallers,
     [](const fs::path &h) { return lockwhole(h / "data/user/name.dat"); },
     [](const fs::path &, int fd) { close(fd); }, "Caller 2"},
    {"WWIV instance.dat flocked", "wwiv",
     [](const fs::path &h) {
         Bytes dat(100, '\0');
         for (int n = 0; n < 8; ++n)
             dat += wwivrec(n + 1, ONLINE | MSGAVAIL, 5);
         hosttreeput(h / "data/instance.dat", dat);
         std::vector<std::pair<std::string, unsigned>> users;
         for (unsigned n = 0; n < 8; ++n)
             users.push_back({"CALLER " + std::to_string(n + 1), n + 1});
         hosttreeput(h / "data/names.lst", wwivnames(users));
     },
     [](const fs::path &h) {
         int fd = open((h / "data/instance.dat").c_str(), O_RDWR);
         EXPECT_EQ(flock(fd, LOCK_EX), 0);
         return fd;
     },
     [](const fs::path &, int fd) { close(fd); }, "CALLER 2"},
    {"Talisman node.use with no line end", "talisman",
     [](const fs::path &h) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "temp" / std::to_string(n) / "node.use",
                         "Caller " + std::to_string(n) + "\nMain Menu\n");
     },
     [](const fs::path &h) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "temp" / std::to_string(n) / "node.use",
                         "Caller " + std::to_string(n));
         return -1;
     },
     [](const fs::path &h, int) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "temp" / std::to_string(n) / "node.use",
                         "Caller " + std::to_string(n) + "\nMain Menu\n");
     },
     "Caller 2"},
    {"Mystic chat<N>.dat short", "mystic",
     [](const fs::path &h) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "data" / ("chat" + std::to_string(n) + ".dat"),
                         mysticrec(true, "Caller " + std::to_string(n),
                                   "Main menu", false, true));
     },
     [](const fs::path &h) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "data" / ("chat" + std::to_string(n) + ".dat"),
                         mysticrec(true, "Caller " + std::to_string(n),
                                   "Main menu", false, true)
                             .substr(0, 100));
         return -1;
     },
     [](const fs::path &h, int) {
         for (int n = 1; n <= 8; ++n)
             hosttreeput(h / "data" / ("chat" + std::to_string(n) + ".dat"),
                         mysticrec(true, "Caller " + std::to_string(n),
                                   "Main menu", false, true));
     },
     "Caller 2"},
};

void namehost(const HeldHost &c, const fs::path &host,
              std::vector<std::unique_ptr<EnvVar>> &env) {
    auto set = [&env](const char *n, const std::string &v) {
        env.push_back(std::make_unique<EnvVar>(n, v.c_str()));
    };
    if (std::strcmp(c.kind, "synchronet") == 0) {
        fs::create_directories(host / "data" / "msgs");
        set("SBBSCTRL", (host / "ctrl").string());
        set("SBBSDATA", (host / "data").string());
        return;
    }
    set("VELNORA_HOST", c.kind);
    const char *sub = std::strcmp(c.kind, "wwiv") == 0       ? ""
                      : std::strcmp(c.kind, "talisman") == 0 ? "temp"
                                                             : "data";
    set("VELNORA_HOST_DIR", (host / sub).string());
}

std::chrono::milliseconds timedscan() {
    auto start = std::chrono::steady_clock::now();
    whoson();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
}

// A board that keeps its node data unreadable costs a scan one small wait
// in all (half a second), not one per node: held from the door's start,
// every node shows as idle; held later, each keeps what it showed.
TEST_F(NodeData, HeldNodeDataCostsOneBudgetPerScan) {
    for (const auto &c : heldhosts) {
        SCOPED_TRACE(c.what);
        fresh_host();
        c.lay_out(host);
        namehost(c, host, env);

        int fd = c.hold(host);
        auto took = timedscan();
        EXPECT_LT(took, std::chrono::milliseconds(900));
        for (int n = 1; n <= 8; ++n) {
            EXPECT_STREQ(who[n], "Waiting for a caller") << "node " << n;
            EXPECT_EQ(nopage[n], 1) << "node " << n;
        }

        c.release(host, fd);
        timedscan();
        EXPECT_STREQ(who[2], c.who2);
        Bytes shown = who[2];
        Bytes doing = where[2];

        fd = c.hold(host);
        took = timedscan();
        c.release(host, fd);
        EXPECT_LT(took, std::chrono::milliseconds(900));
        EXPECT_EQ(Bytes(who[2]), shown);
        EXPECT_EQ(Bytes(where[2]), doing);
    }
}

// The host directory whose first open raises SIGALRM, and the open calls
// the table had before.
std::string alarm_on_open_under;
int (*open_before)(const char *, int, mode_t) = nullptr;

int open_raising_alarm(const char *path, int flags, mode_t mode) {
    if (!alarm_on_open_under.empty() &&
        std::strncmp(path, alarm_on_open_under.c_str(),
                     alarm_on_open_under.size()) == 0) {
        alarm_on_open_under.clear();
        raise(SIGALRM);
    }
    return open_before(path, flags, mode);
}

// A signal during a scan ends its waiting: the kit then acts on it (a
// hang-up ends the door) without the rest of the budget going by. So does
// one that lands before the scan's first pause, while a host file is being
// opened.
TEST_F(NodeData, SignalCutsAScansWaitShort) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    const HeldHost &c = heldhosts[0];
    for (bool before_any_pause : {false, true}) {
        SCOPED_TRACE(before_any_pause ? "before the first pause"
                                      : "during a pause");
        fresh_host();
        c.lay_out(host);
        namehost(c, host, env);
        int fd = c.hold(host);
        open_before = dos_host().open;
        if (before_any_pause) {
            alarm_on_open_under = host.string();
            dos_host().open = open_raising_alarm;
        } else {
            struct itimerval at {};
            at.it_value.tv_usec = 50 * 1000;
            ASSERT_EQ(setitimer(ITIMER_REAL, &at, nullptr), 0);
        }
        auto took = timedscan();
        dos_host().open = open_before;
        EXPECT_TRUE(alarm_on_open_under.empty()) << "no host file opened";
        alarm_on_open_under.clear();
        close(fd);
        EXPECT_LT(took, std::chrono::milliseconds(350));
        EXPECT_STREQ(who[1], "Waiting for a caller");
    }
    sigaction(SIGALRM, &old, nullptr);
}

// A board whose user-name file is missing still shows its callers, as
// "UNKNOWN USER", never a blank name.
TEST_F(NodeData, NameFileMissingShowsUnknownUser) {
    const struct {
        const char *what;
        const char *kind;
        fs::path names;
    } cases[] = {
        {"Synchronet name.dat", "synchronet", "data/user/name.dat"},
        {"WWIV names.lst", "wwiv", "data/names.lst"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        if (std::strcmp(c.kind, "synchronet") == 0) {
            synchronet({sbbsrec(3, 8, 1, 0)}, {"Ann Archer"});
        } else {
            wwiv(wwivrec(1, ONLINE | MSGAVAIL, 5), {}); // names removed below
        }
        fs::remove(host / c.names);
        whoson();
        EXPECT_STREQ(who[1], "UNKNOWN USER");
        EXPECT_STREQ(where[1], "In A Door");
        EXPECT_EQ(nopage[1], 0);
    }
}

// Talisman and Mystic rewrite their node files with no lock: one found
// empty (the board has just truncated it) is read again until whole.
TEST_F(NodeData, FileFoundEmptyIsReadAgainUntilWhole) {
    const struct {
        const char *what;
        const char *kind;
        fs::path file; // under the host tree
        const char *dir;
        Bytes whole;
        const char *who, *where;
    } cases[] = {
        {"Talisman node.use", "talisman", "temp/2/node.use", "temp",
         "Bob Byte\nIn door: LORD\n", "Bob Byte", "In A Door"},
        {"Mystic chat2.dat", "mystic", "data/chat2.dat", "data",
         mysticrec(true, "Bob Byte", "Running a door", false, true), "Bob Byte",
         "In A Door"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_host();
        hostput(c.file, "");
        setenv_("VELNORA_HOST", c.kind);
        setenv_("VELNORA_HOST_DIR", (host / c.dir).c_str());
        std::strcpy(who[2], "before");
        // No lock: the writer's lock is only a way to time it here.
        whilewriting(host / c.file, 0, 0, true, "", c.whole, 150, whoson);
        EXPECT_STREQ(who[2], c.who);
        EXPECT_STREQ(where[2], c.where);
    }
}

} // namespace
