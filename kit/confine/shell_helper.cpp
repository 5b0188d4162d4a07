#include "kit/confine/shell_helper.h"

#include "dos/host.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int helper_fd = -1; // the door's end of the socket pair
int helper_pid = -1;

// A request: the directory, then each program, each ended by a NUL; the
// terminal's two descriptors ride along.
constexpr std::size_t request_most = 8192;

// A message of `size` bytes at `data` with room beside it for the
// terminal's two descriptors; it points into itself, so it stays put.
struct TwoFdMessage {
    iovec iov;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr msg{};
    TwoFdMessage(void *data, std::size_t size) : iov{data, size} {
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
    }
    TwoFdMessage(const TwoFdMessage &) = delete;
    TwoFdMessage &operator=(const TwoFdMessage &) = delete;
};

bool send_request(int fd, const std::string &body, int in_fd, int out_fd) {
    TwoFdMessage m(const_cast<char *>(body.data()), body.size());
    msghdr &msg = m.msg;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(2 * sizeof(int));
    int fds[2] = {in_fd, out_fd};
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    ssize_t n;
    do {
        n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(body.size());
}

// One request read whole (a SOCK_SEQPACKET message), with its two
// descriptors; false at the door's end or on anything else.
bool read_request(int fd, std::string &body, int (&fds)[2]) {
    body.assign(request_most, '\0');
    TwoFdMessage m(body.data(), body.size());
    msghdr &msg = m.msg;
    ssize_t n;
    do {
        n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    body.resize(static_cast<std::size_t>(n));
    fds[0] = fds[1] = -1;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(2 * sizeof(int)))
            std::memcpy(fds, CMSG_DATA(c), sizeof fds);
    bool whole = !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (fds[0] < 0 || fds[1] < 0 || !whole || body.back() != '\0') {
        for (int f : fds)
            if (f >= 0) ::close(f);
        return false;
    }
    return true;
}

void every_signal_default() {
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The shell's process id for one request, or -errno. The shell is started
// from a short-lived middle process, so that once that one is gone it is
// the door's to wait for; the answer goes back only then.
std::int32_t start_shell(const std::string &body, const int (&fds)[2]) {
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < body.size();) {
        std::size_t end = body.find('\0', at);
        fields.emplace_back(body.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 2) return -EINVAL;
    std::string dir = fields[0];
    std::vector<std::string> programs(fields.begin() + 1, fields.end());
    int pids[2];
    if (pipe2(pids, O_CLOEXEC) != 0) return -errno;
    pid_t middle = fork();
    if (middle == 0) {
        pid_t shell = fork();
        if (shell == 0) {
            every_signal_default();
            shell_exec(programs, fds[0], fds[1], dir);
        }
        std::int32_t id = shell > 0 ? shell : -errno;
        ssize_t ignored = ::write(pids[1], &id, sizeof id);
        (void)ignored;
        _exit(0);
    }
    ::close(pids[1]);
    std::int32_t id = -EAGAIN;
    if (middle < 0) {
        id = -errno;
    } else {
        if (::read(pids[0], &id, sizeof id) != sizeof id) id = -ECHILD;
        int status;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pids[0]);
    return id;
}

[[noreturn]] void helper_main(int fd) {
    // The terminal's keys are the shell's; the door's end tells the
    // helper to go.
    every_signal_default();
    for (int sig :
         {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        signal(sig, SIG_IGN);
    int null = ::open("/dev/null", O_RDWR);
    for (int std_fd = 0; std_fd < 3; ++std_fd)
        if (null >= 0 && null != std_fd) dup2(null, std_fd);
    if (fd != 3) {
        dup2(fd, 3);
        fd = 3;
    }
    close_range(4, ~0U, 0);
    for (;;) {
        std::string body;
        int fds[2];
        if (!read_request(fd, body, fds)) _exit(0);
        std::int32_t id = start_shell(body, fds);
        ::close(fds[0]);
        ::close(fds[1]);
        if (send(fd, &id, sizeof id, MSG_NOSIGNAL) != sizeof id) _exit(0);
    }
}

} // namespace

bool shell_helper_start() {
    if (helper_fd >= 0) return true;
    // The shell, once its middle process is gone, comes to the door.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return false;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(pair[0]);
        helper_main(pair[1]);
    }
    int saved = errno;
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        errno = saved;
        return false;
    }
    helper_fd = pair[0];
    helper_pid = pid;
    // At exit the helper goes first, and its descriptor is free again for
    // what runs at exit after the door (a sanitizer's leak check).
    static bool stop_at_exit = std::atexit(shell_helper_stop) == 0;
    (void)stop_at_exit;
    return true;
}

bool shell_helper_running() {
    return helper_fd >= 0;
}

int shell_helper_run(const std::vector<std::string> &programs, int in_fd,
                     int out_fd, const std::string &dir) {
    if (helper_fd < 0) {
        errno = ENOTCONN;
        return -1;
    }
    std::string body = dir;
    body.push_back('\0');
    for (const std::string &p : programs) {
        body += p;
        body.push_back('\0');
    }
    if (body.size() > request_most) {
        errno = E2BIG;
        return -1;
    }
    if (!send_request(helper_fd, body, in_fd, out_fd)) return -1;
    std::int32_t id = 0;
    ssize_t n;
    do {
        n = recv(helper_fd, &id, sizeof id, 0);
    } while (n < 0 && errno == EINTR);
    if (n != sizeof id) {
        errno = n == 0 ? ECONNRESET : errno;
        return -1;
    }
    if (id < 0) {
        errno = -id;
        return -1;
    }
    return id;
}

void shell_helper_stop() {
    if (helper_fd < 0) return;
    ::close(helper_fd);
    helper_fd = -1;
    int status;
    while (waitpid(helper_pid, &status, 0) < 0 && errno == EINTR) {
    }
    helper_pid = -1;
}

void shell_exec(const std::vector<std::string> &programs, int in_fd, int out_fd,
                const std::string &dir) {
    if (in_fd != 0) dup2(in_fd, 0);
    if (out_fd != 1) dup2(out_fd, 1);
    dup2(out_fd, 2);
    close_range(3, ~0U, 0);
    if (!dir.empty() && dos_host().chdir(dir.c_str()) != 0)
        std::fprintf(stderr, "velnora: %s: %s\n", dir.c_str(),
                     std::strerror(errno));
    for (const std::string &p : programs) {
        execlp(p.c_str(), p.c_str(), static_cast<char *>(nullptr));
        std::fprintf(stderr, "velnora: cannot run the shell %s: %s\n",
                     p.c_str(), std::strerror(errno));
    }
    _exit(127);
}
