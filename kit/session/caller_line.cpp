#include "kit/session/caller_line.h"

#include "dos/dos.h"
#include "dos/host.h"
#include "kit/line/connection_serial.h"
#include "kit/line/connection_socket.h"
#include "kit/line/connection_tty.h"
#include "kit/session/signals.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_open(std::int64_t fd) {
    return fd >= 0 && fd <= INT_MAX &&
           fcntl(static_cast<int>(fd), F_GETFD) != -1;
}

bool is_socket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Both descriptors reach the same file: one socket, pipe or terminal.
bool same_file(int a, int b) {
    struct stat sa {
    }, sb{};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode))
        return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Standard error is the caller's line when the board left it there (a
// pseudo-terminal or socket that carries all three of the door's standard
// descriptors).
bool stderr_is_the_line(const CallerLine &line) {
    if (!line.remote) return false;
    if (same_file(2, line.remote->fd())) return true;
    return line.on_stdio && (same_file(2, 0) || same_file(2, 1));
}

// The sysop's log, when standard error would reach the caller: each line
// appended with the time it was written.
struct SysopLog {
    int fd = -1;
    bool line_start = true;
};
SysopLog sysop_log;

ssize_t write_log(void *, const char *buf, std::size_t size) {
    if (sysop_log.fd < 0) return static_cast<ssize_t>(size); // nowhere
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (sysop_log.line_start) {
            char stamp[32];
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
            out += stamp;
            sysop_log.line_start = false;
        }
        out += buf[i];
        if (buf[i] == '\n') sysop_log.line_start = true;
    }
    dos_write_all(sysop_log.fd, out.data(), out.size());
    return static_cast<ssize_t>(size); // a full disk loses the line only
}

// door.cfg's LogFileName as a host path (it may be a DOS one); empty when
// there is none to write.
std::string sysop_log_path(const ODControl &ctl) {
    if (!ctl.log_file_name[0] || ctl.disable_logging) return {};
    std::string path = ctl.log_file_name;
    std::string host;
    if (path[0] != '/' && dos_resolve(path.c_str(), true, host)) path = host;
    return path;
}

// Why what stands at `path` is no log: empty when it is a regular file or
// nothing at all (the log is made then).
std::string not_a_log(const std::string &path) {
    struct stat st {};
    if (dos_host().lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

// The log is a regular file, never written through a link. Nothing waits:
// a FIFO or a device in its place (a terminal, the caller's own) is refused
// before it is opened, and one put there meanwhile opens without waiting
// for a reader and is refused then.
int open_sysop_log(const std::string &path, std::string &why) {
    why = not_a_log(path);
    if (!why.empty()) return -1;
    int fd = dos_host().open(path.c_str(),
                             O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW |
                                 O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                             0644);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (dos_host().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        dos_host().close(fd);
        why = "not a regular file";
        return -1;
    }
    return fd;
}

std::string log_refused(const std::string &path, const std::string &why) {
    return "LogFileName " + path + ": " + why +
           ": the sysop's messages go nowhere.";
}

// Messages for the sysop never go down the caller's line: with standard
// error on it, they go to the log file door.cfg names, else nowhere.
void keep_notices_off_the_line(const ODControl &ctl, const CallerLine &line) {
    std::string path = sysop_log_path(ctl), why;
    if (!stderr_is_the_line(line)) {
        // Not used now; a sysop trying the door by hand hears what is wrong
        // with it all the same.
        if (!path.empty() && !(why = not_a_log(path)).empty())
            std::fprintf(stderr, "%s\n", log_refused(path, why).c_str());
        return;
    }
    std::fflush(stderr);
    // A log refused here cannot be told of: standard error is the caller's.
    int log = path.empty() ? -1 : open_sysop_log(path, why);
    int target =
        log >= 0 ? log : dos_host().open("/dev/null", O_WRONLY | O_CLOEXEC, 0);
    // Descriptor 2 itself too, for anything that writes to it directly.
    bool moved = target >= 0 && dup2(target, 2) == 2;
    if (target >= 0) dos_host().close(target);
    sysop_log.fd = log >= 0 && moved ? 2 : -1;
    cookie_io_functions_t io{};
    io.write = write_log;
    if (FILE *f = fopencookie(nullptr, "w", io)) {
        setvbuf(f, nullptr, _IOLBF, 0);
        stderr = f; // every fprintf(stderr) of the door and the kit
    }
}

std::string rate_label(long bps) {
    return std::to_string(bps) + " bps";
}

// The socket's far end is on this machine: a loopback address, or a local
// (AF_UNIX) socket.
bool peer_on_this_machine(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
        return false;
    if (peer.ss_family == AF_UNIX) return true;
    if (peer.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&peer);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr &a =
            reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a) ||
               (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    return false;
}

bool set(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

// Synchronet's own directories: SBBSCTRL and SBBSDATA set (it sets both
// for every door), and its control directory holding its node file. The
// variables alone could be anyone's, left in a sysop's shell.
bool synchronet_host() {
    if (!set("SBBSCTRL") || !set("SBBSDATA")) return false;
    std::string nodes = std::string(std::getenv("SBBSCTRL")) + "/node.dab";
    struct stat st {};
    return dos_host().stat(nodes.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Synchronet hands a socket door a passthru on the loopback, not the
// caller's telnet stream: it takes the telnet commands out and undoes IAC
// IAC before the door reads, and escapes each 0xFF the door writes. Telnet
// on top of that would double the caller's 0xFF and read a typed 0xFF as a
// command.
bool synchronet_passthru(int fd) {
    return synchronet_host() && peer_on_this_machine(fd);
}

void open_socket(CallerLine &line, int in, int out) {
    line.remote =
        std::make_unique<SocketConnection>(in, out, !synchronet_passthru(in));
    line.label = "telnet";
    line.can_probe = true;
}

// The caller on standard input and output: telnet when both are sockets,
// else a terminal (raw mode) or pipes.
bool open_stdio(CallerLine &line, std::string &error) {
    if (!is_open(0) || !is_open(1)) {
        error = "The caller should be on standard input and output, and "
                "they are not open.";
        return false;
    }
    line.on_stdio = true;
    if (is_socket(0) && is_socket(1)) {
        open_socket(line, 0, 1);
        return true;
    }
    std::string why;
    line.remote = StreamConnection::open(0, 1, why);
    if (!line.remote) {
        error =
            "The caller's standard input and output cannot be used: " + why +
            ".";
        return false;
    }
    line.label = "stdio";
    // A terminal there is the caller's (a board's pseudo-terminal, a login
    // line), which can be asked; pipes have no terminal at their end.
    line.can_probe = isatty(0) && isatty(1);
    return true;
}

bool open_handle(const ODControl &ctl, CallerLine &line, int handle,
                 std::string &error) {
    if (handle == 0) return open_stdio(line, error);
    // The sysop's shell (Alt-J) and what it starts must not hold the
    // caller's line open after the door has gone.
    fcntl(handle, F_SETFD, fcntl(handle, F_GETFD) | FD_CLOEXEC);
    if (is_socket(handle)) {
        open_socket(line, handle, handle);
        return true;
    }
    if (!isatty(handle)) {
        error = "The caller's line, descriptor " + std::to_string(handle) +
                ", is neither a socket nor a terminal.";
        return false;
    }
    std::string why;
    line.remote = StreamConnection::open(handle, handle, why);
    if (!line.remote) {
        error = "The caller's terminal cannot be used: " + why + ".";
        return false;
    }
    line.label = ctl.baud > 0 ? rate_label(ctl.baud) : std::string("terminal");
    return true;
}

std::string com_variable(const ODControl &ctl) {
    return "DOOR_COM" + std::to_string(ctl.port + 1);
}

// A drop file's COM port is a serial line only where the sysop said so:
// DOOR_COM<n> names the port's device, or -PORT (SerialPort) forced the
// port. Hosts write COM1 for socket and pseudo-terminal callers too
// (Synchronet's DOOR.SYS, ENiGMA's DOOR.SYS and DORINFO).
bool serial_named(const ODControl &ctl) {
    return ctl.forced_port_set || set(com_variable(ctl).c_str());
}

// Why a socket is no caller's line: empty for a connected stream. A
// datagram socket carries no stream (nor would its peer's going be seen),
// and a listening or unconnected one has no caller at its far end.
std::string not_a_callers_stream(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0)
        return std::string("cannot be used: ") + std::strerror(errno);
    if (type != SOCK_STREAM)
        return "is no stream socket (a caller's line is a connected stream)";
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_size) != 0)
        return "is connected to nobody (a listening or unconnected socket)";
    return {};
}

// BBSDEV.DRP's socket is exactly the descriptor it names (0 too), taken as
// a telnet line as every socket a board hands over.
bool open_named_socket(const ODControl &ctl, CallerLine &line,
                       std::string &error) {
    std::string which =
        "BBSDEV.DRP's socket, descriptor " + std::to_string(ctl.handle) + ",";
    if (!is_open(ctl.handle)) {
        error = which + " is not open.";
        return false;
    }
    int fd = static_cast<int>(ctl.handle);
    if (!is_socket(fd)) {
        error = which + " is no socket.";
        return false;
    }
    if (std::string why = not_a_callers_stream(fd); !why.empty()) {
        error = which + " " + why + ".";
        return false;
    }
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    open_socket(line, fd, fd);
    return true;
}

// COM<n> is the device DOOR_COM<n> names, else /dev/ttyS<n-1>.
bool open_serial(const ODControl &ctl, CallerLine &line, std::string &error) {
    int com = ctl.port + 1;
    std::string name = com_variable(ctl);
    const char *device = std::getenv(name.c_str());
    std::string path = device && *device
                           ? std::string(device)
                           : "/dev/ttyS" + std::to_string(com - 1);
    std::string why;
    auto serial = SerialConnection::open(path, ctl.baud, why);
    if (!serial) {
        error = "The caller is on COM" + std::to_string(com) + ". " + why +
                " (Set " + name + " to the port's device.)";
        return false;
    }
    line.label = rate_label(serial->bps());
    line.remote = std::move(serial);
    line.can_probe = true;
    return true;
}

void add_notice(CallerLine &line, const std::string &text) {
    if (!line.notice.empty()) line.notice += '\n';
    line.notice += text;
}

// -1 is how a board says it hands over no descriptor (ENiGMA writes it on
// every call): taken as meant, without a word. Any other number that names
// nothing is worth the sysop's notice.
void note_not_open(CallerLine &line, std::int64_t handle, const char *instead) {
    if (handle == -1) return;
    add_notice(line, "The caller's line, descriptor " + std::to_string(handle) +
                         ", is not open: taking " + instead + " instead.");
}

// The line the drop file names (`handle`: its DOOR32.SYS line 2).
bool drop_file_line(const ODControl &ctl, CallerLine &line, std::int64_t handle,
                    std::string &error) {
    int type = ctl.comm_type; // -1: not a DOOR32.SYS
    if (type == 1 || type == 2) {
        if (handle == 0 || is_open(handle))
            return open_handle(ctl, line, static_cast<int>(handle), error);
        note_not_open(line, handle, "standard input and output");
        return open_stdio(line, error);
    }
    // Synchronet and WWIV write comm type 0 for a native door on Linux.
    if (type == 0) return open_stdio(line, error);
    if (ctl.baud == 0) {
        line.label = "Local";
        return true;
    }
    if (serial_named(ctl)) return open_serial(ctl, line, error);
    add_notice(line, "The drop file names COM" + std::to_string(ctl.port + 1) +
                         ", a serial line only when " + com_variable(ctl) +
                         " names its device or -PORT is given: taking "
                         "standard input and output.");
    return open_stdio(line, error);
}

bool choose(const ODControl &ctl, CallerLine &line, std::string &error) {
    if (ctl.force_local) {
        line.label = "Local";
        return true;
    }
    if (ctl.drop_kind == ODDropKind::bbsdev && ctl.comm_type == 2 &&
        !ctl.handle_forced)
        return open_named_socket(ctl, line, error);
    int type = ctl.comm_type;
    // The HANDLE option: its descriptor over whatever the drop file says.
    if (ctl.handle_forced || (type == -1 && ctl.handle_given)) {
        std::int64_t handle = ctl.handle;
        if (handle == 0 || is_open(handle))
            return open_handle(ctl, line, static_cast<int>(handle), error);
        // Not open: the line the drop file names stands, if it names one.
        bool names_line = type == 1 || type == 2 ||
                          (type == -1 && ctl.baud != 0 && serial_named(ctl));
        if (!names_line) {
            note_not_open(line, handle, "standard input and output");
            return open_stdio(line, error);
        }
        note_not_open(line, handle, "the drop file's line");
        return drop_file_line(ctl, line, ctl.drop_handle, error);
    }
    return drop_file_line(ctl, line, ctl.handle, error);
}

} // namespace

bool stderr_may_be_a_line() {
    return same_file(2, 0) || same_file(2, 1);
}

bool caller_line_open(const ODControl &ctl, CallerLine &line,
                      std::string &error) {
    if (!choose(ctl, line, error)) return false;
    keep_notices_off_the_line(ctl, line);
    return true;
}

bool caller_line_reaches(const CallerLine &line, int fd) {
    if (!line.remote) return false;
    return same_file(fd, line.remote->fd()) ||
           same_file(fd, line.remote->output_fd());
}

void caller_line_reset() {
    // Descriptor 2 and the stream that writes to it stay as they are.
    sysop_log = SysopLog{};
}
