// velnora-telnet: a one-caller telnet host for trying the door with a real
// telnet client.
//
//   velnora-telnet [--port N] [--dir DOORDIR] [--name NAME] [--minutes M]
//       -- DOOR [DOOR-OPTIONS...]
//
// Listens on loopback (port 0, the default, takes a free one; the port is
// printed on the first line of standard output either way), takes one
// caller, negotiates as a board's telnet server does (WILL ECHO, WILL SGA:
// the client stops echoing and sends each key at once), then writes
// DOOR32.SYS (comm type 2, the socket's descriptor) in the door's directory
// and runs the door there with the socket handed over. Ends with the door's
// exit code.
#include "help_asked.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr unsigned char iac = 255, will = 251, do_ = 253;
constexpr unsigned char echo = 1, sga = 3;

void usage(std::FILE *to) {
    std::fputs(
        "usage: velnora-telnet [--port N] [--dir DOORDIR] [--name NAME]\n"
        "                      [--minutes M] -- DOOR [DOOR-OPTIONS...]\n"
        "A one-caller telnet host on 127.0.0.1 for trying the door: prints\n"
        "the port, takes one caller (telnet 127.0.0.1 PORT), writes\n"
        "DOOR32.SYS in DOORDIR (. unless given) and runs DOOR there with\n"
        "the caller's socket handed over. Give the door options (-NODE 1)\n"
        "so that it reads its door.cfg.\n",
        to);
}

struct Options {
    int port = 0;
    std::string dir = ".";
    std::string name = "Telnet Caller";
    int minutes = 60;
    std::vector<char *> door;
};

bool number(const char *text, int low, int high, int &out) {
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < low || v > high)
        return false;
    out = static_cast<int>(v);
    return true;
}

// False (and a line on standard error) for arguments it cannot take.
bool read_options(int argc, char **argv, Options &o) {
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        bool valued =
            a == "--port" || a == "--dir" || a == "--name" || a == "--minutes";
        if (!valued) {
            std::fprintf(stderr, "velnora-telnet: %s: no such option\n",
                         argv[i]);
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "velnora-telnet: %s needs a value\n", argv[i]);
            return false;
        }
        const char *v = argv[++i];
        if (a == "--dir") o.dir = v;
        if (a == "--name") o.name = v;
        if ((a == "--port" && !number(v, 0, 65535, o.port)) ||
            (a == "--minutes" && !number(v, 1, 32767, o.minutes))) {
            std::fprintf(stderr,
                         "velnora-telnet: %s %s: not a number it takes\n",
                         a.data(), v);
            return false;
        }
    }
    for (; i < argc; ++i)
        o.door.push_back(argv[i]);
    if (o.door.empty()) {
        std::fprintf(stderr,
                     "velnora-telnet: give the door's command after --\n");
        return false;
    }
    o.door.push_back(nullptr);
    return true;
}

// Offers to echo and to suppress go-ahead, and waits a little for the
// client's answers, as a host does before it starts a door. Answers that
// come later reach the door, which must leave them alone. False when the
// caller hung up meanwhile.
bool negotiate(int fd) {
    const unsigned char offer[] = {iac, will, echo, iac, will, sga};
    if (send(fd, offer, sizeof offer, MSG_NOSIGNAL) != sizeof offer)
        return false;
    const std::string want_echo = {char(iac), char(do_), char(echo)};
    const std::string want_sga = {char(iac), char(do_), char(sga)};
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (got.find(want_echo) == std::string::npos ||
           got.find(want_sga) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[1024];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

bool write_door32(const Options &o, int handle) {
    std::string path = o.dir + "/DOOR32.SYS";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "velnora-telnet: %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    const std::string lines[] = {"2",
                                 std::to_string(handle),
                                 "38400",
                                 "velnora-telnet",
                                 "1",
                                 o.name,
                                 o.name,
                                 "10",
                                 std::to_string(o.minutes),
                                 "1",
                                 "1"};
    for (const std::string &line : lines)
        std::fprintf(f, "%s\r\n", line.c_str());
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (help_asked(argc, argv)) {
        usage(stdout);
        return 0;
    }
    Options o;
    if (!read_options(argc, argv, o)) {
        usage(stderr);
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(o.port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&at), &len) != 0) {
        std::fprintf(stderr, "velnora-telnet: port %d: %s\n", o.port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("%d\n", ntohs(at.sin_port));
    std::fflush(stdout);
    int caller = accept4(listener, nullptr, nullptr, 0);
    close(listener);
    if (caller < 0 || !negotiate(caller)) return 1;
    if (!write_door32(o, caller)) return 1;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(o.dir.c_str()) != 0) _exit(127);
        execvp(o.door[0], o.door.data());
        std::fprintf(stderr, "velnora-telnet: %s: %s\n", o.door[0],
                     std::strerror(errno));
        _exit(127);
    }
    close(caller); // the door holds the caller now
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pid < 0) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
