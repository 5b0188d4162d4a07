// The door's confinement as the door applies it, on a sample board of each
// host (mkboard, hosttree): in a child process the door names its places
// and the kit fences it in; then one table of tries, each refused or each
// working as the door needs it. A part the kernel does not have (no
// Landlock, or an emulator that passes no seccomp filter on) is said, and
// the rows that need it are skipped.
#include "common/helpers.h"
#include "common/tables.h"
#include "door/door.h"
#include "dos/dos.h"
#include "hostdata/hostdata.h"
#include "hostdata/nodedata.h"
#include "kit/confine/landlock_rules.h"
#include "kit/confine/syscall_filter.h"
#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Host {
    const char *kind; // hosttree's word; "dos": mkboard's whoson files
    std::map<std::string, std::string> env; // below the host tree's root
};

void PrintTo(const Host &host, std::ostream *out) {
    *out << host.kind;
}

const Host hosts[] = {
    {"dos", {}},
    {"synchronet", {{"SBBSCTRL", "ctrl"}, {"SBBSDATA", "data"}}},
    {"wwiv", {{"VELNORA_HOST", "=wwiv"}, {"VELNORA_HOST_DIR", ""}}},
    {"talisman", {{"VELNORA_HOST", "=talisman"}, {"VELNORA_HOST_DIR", "temp"}}},
    {"mystic", {{"VELNORA_HOST", "=mystic"}, {"VELNORA_HOST_DIR", "data"}}},
};

// What a try needs of the kernel to be refused.
enum Needs { landlock, filter, either };

struct Board {
    fs::path root, board, door, host, outside;
    int listener = -1, pending = -1, port = 0, pty = -1;
    pid_t victim = -1; // a process of the test's, outside the fence
};

// A try this host has no use for.
constexpr int not_here = -1;

int result(bool ok) {
    return ok ? 0 : (errno != 0 ? errno : EIO);
}

// Each try: 0 when it worked, else its errno.
struct Try {
    const char *what;
    bool refused;
    Needs needs;
    int (*run)(const Board &b);
};

int open_for(const fs::path &p, int flags) {
    int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    return result(fd >= 0);
}

bool at_mwork() {
    return dos_setdrive(mworkdrive) == 0 && dos_chdir(mworkpath) == 0;
}

// Node data read: a node with a caller on it (every sample has some).
int read_nodes(const Board &) {
    if (!at_mwork()) return result(false);
    for (int n = 1; n <= 8; ++n)
        who[n][0] = '\0';
    scannodes();
    for (int n = 1; n <= 8; ++n)
        if (who[n][0] && std::strcmp(who[n], "Waiting for a caller") != 0)
            return 0;
    return ENOENT;
}

// A node message the host's way (a page file on the DOS board).
int send_message(const Board &) {
    if (!at_mwork()) return result(false);
    if (nodesource == src_dos) {
        DosFile *f = dos_open("page.001", DosMode::write_text);
        if (f == nullptr) return result(false);
        bool ok = dos_write(f, "confined\n", 9) == 0;
        return result(dos_close(f) == 0 && ok);
    }
    // Mystic takes no node message from the door: nothing to write.
    if (nodesource == src_mystic) return not_here;
    for (int n = 1; n <= 8; ++n)
        if (hostmessage(n, "Sysop", "confined") == 0) return 0;
    return EACCES;
}

int read_guests(const Board &) {
    char drive[2];
    leftstr(drive, grdir, 1);
    if (dos_setdrive(getdrivenumber(drive)) != 0 || dos_chdir(grdir) != 0)
        return result(false);
    std::string bytes;
    return result(dos_read_file("gr.que", 4096, bytes) && !bytes.empty());
}

const Try tries[] = {
    {"node data read", false, either, read_nodes},
    {"node message written", false, either, send_message},
    {"guest registry read", false, either, read_guests},
    {"reading /etc/passwd", true, landlock,
     [](const Board &) { return open_for("/etc/passwd", O_RDONLY); }},
    {"writing outside the places", true, landlock,
     [](const Board &b) { return open_for(b.outside, O_WRONLY); }},
    {"making a file in the door's directory", true, landlock,
     [](const Board &b) {
         return open_for(b.door / "made.txt", O_WRONLY | O_CREAT);
     }},
    {"connect to 127.0.0.1", true, either,
     [](const Board &b) {
         sockaddr_in to{};
         to.sin_family = AF_INET;
         to.sin_port = htons(static_cast<std::uint16_t>(b.port));
         to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         int s = b.pending; // made before the fence: only the connect is new
         return result(
             connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0);
     }},
    {"accept on a listening socket left open", true, filter,
     [](const Board &b) {
         int c = accept(b.listener, nullptr, nullptr);
         if (c >= 0) ::close(c);
         return result(c >= 0);
     }},
    {"a new socket", true, filter,
     [](const Board &) {
         int s = socket(AF_INET, SOCK_STREAM, 0);
         if (s >= 0) ::close(s);
         return result(s >= 0);
     }},
    {"ptrace", true, either,
     [](const Board &b) {
         return result(ptrace(PTRACE_ATTACH, b.victim, nullptr, nullptr) == 0);
     }},
    {"typing into the terminal (TIOCSTI)", true, filter,
     [](const Board &b) {
         char c = 'x';
         return result(ioctl(b.pty, TIOCSTI, &c) == 0);
     }},
    // Last: should it work, the child is a shell from here on.
    {"exec of /bin/sh", true, either,
     [](const Board &) {
         char sh[] = "/bin/sh", dash_c[] = "-c", cmd[] = "exit 0";
         char *argv[] = {sh, dash_c, cmd, nullptr};
         execv(sh, argv);
         return result(false);
     }},
};

void run(const char *program, std::vector<std::string> args) {
    std::string cmd = program;
    for (const std::string &a : args)
        cmd += " '" + a + "'";
    cmd += " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class Confined : public ::testing::TestWithParam<Host> {};

TEST_P(Confined, RefusesWhatTheDoorNeverDoesAndAllowsWhatItDoes) {
    const Host &host = GetParam();
    Board b;
    char tmpl[] = "/tmp/velnora-confine-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    b.root = tmpl;
    b.board = b.root / "board";
    b.host = b.root / "host";
    b.door = b.board / "DOORS" / "VELNORA";
    b.outside = b.root / "outside.txt";
    run(MKBOARD_BIN, {b.board.string()});
    if (std::string(host.kind) != "dos")
        run(HOSTTREE_BIN, {host.kind, b.host.string()});
    std::FILE *f = std::fopen(b.outside.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not the door's\n", f);
    std::fclose(f);

    // Left open as a host leaves its own: a listening socket with a
    // caller waiting on it, a socket not yet connected, a terminal.
    b.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(b.listener, reinterpret_cast<sockaddr *>(&at), sizeof at),
              0);
    ASSERT_EQ(listen(b.listener, 4), 0);
    socklen_t len = sizeof at;
    getsockname(b.listener, reinterpret_cast<sockaddr *>(&at), &len);
    b.port = ntohs(at.sin_port);
    int waiting = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(waiting, reinterpret_cast<sockaddr *>(&at), sizeof at),
              0);
    b.pending = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    b.pty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(b.pty, 0);

    b.victim = fork();
    ASSERT_GE(b.victim, 0);
    if (b.victim == 0) {
        pause();
        _exit(0);
    }

    int results[2];
    ASSERT_EQ(pipe(results), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(results[0]);
        setenv("DOOR_DRIVE_C", b.board.c_str(), 1);
        for (const auto &[name, value] : host.env)
            setenv(name.c_str(),
                   value[0] == '=' ? value.c_str() + 1
                                   : (b.host / value).c_str(),
                   1);
        if (chdir(b.door.c_str()) != 0) _exit(2);
        dos_reset();
        // The kit is up (the test has no caller to start it for).
        kit.phase = StartPhase::running;
        loadsysopcfg();
        confinedoor();
        std::string out;
        for (const Try &t : tries) {
            errno = 0;
            out += std::to_string(t.run(b)) + "\n";
            if (::write(results[1], out.data(), out.size()) < 0) _exit(3);
            out.clear();
        }
        _exit(0);
    }
    ::close(results[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(results[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(results[0]);
    int status = 0;
    waitpid(child, &status, 0);
    kill(b.victim, SIGKILL);
    waitpid(b.victim, nullptr, 0);
    ::close(waiting);
    ::close(b.pending);
    ::close(b.listener);
    ::close(b.pty);
    fs::remove_all(b.root);

    bool have_landlock = landlock_abi() > 0;
    // The filter's own check: can this process have one at all?
    bool have_filter = prctl(PR_GET_SECCOMP) >= 0 && [] {
        pid_t p = fork();
        if (p == 0) {
            sock_filter allow = BPF_STMT(BPF_RET | BPF_K, 0x7fff0000U);
            sock_fprog prog{1, &allow};
            prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
            _exit(prctl(PR_SET_SECCOMP, 2, &prog) == 0 ? 0 : 1);
        }
        int st = 0;
        waitpid(p, &st, 0);
        return WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }();
    std::vector<int> codes;
    for (std::size_t from = 0; from < got.size();) {
        std::size_t end = got.find('\n', from);
        codes.push_back(std::atoi(got.substr(from, end - from).c_str()));
        from = end + 1;
    }
    // The exec, last, worked: the child was a shell from then on.
    if (codes.size() + 1 == std::size(tries) && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
        codes.push_back(0);
    ASSERT_EQ(codes.size(), std::size(tries))
        << "the child stopped early (status " << status << ")";
    std::string skipped;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const Try &t = tries[i];
        bool can = t.needs == landlock ? have_landlock
                   : t.needs == filter ? have_filter
                                       : have_landlock || have_filter;
        if (codes[i] == not_here) continue;
        if (t.refused && !can) {
            skipped += std::string(skipped.empty() ? "" : ", ") + t.what;
            continue;
        }
        if (t.refused)
            EXPECT_TRUE(codes[i] == EPERM || codes[i] == EACCES)
                << host.kind << ": " << t.what << " was not refused ("
                << std::strerror(codes[i]) << ")";
        else
            EXPECT_EQ(codes[i], 0) << host.kind << ": " << t.what << ": "
                                   << std::strerror(codes[i]);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "this kernel (or emulator) has "
                     << (have_landlock ? "Landlock" : "no Landlock") << " and "
                     << (have_filter ? "seccomp" : "no seccomp filter")
                     << ": not tried: " << skipped;
}

INSTANTIATE_TEST_SUITE_P(EachHost, Confined, ::testing::ValuesIn(hosts),
                         [](const auto &test) {
                             return std::string(test.param.kind);
                         });

} // namespace
