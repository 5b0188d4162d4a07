#include "kit/session/caller_line.h"

#include "dos/dos.h"
#include "dos/host.h"
#include "kit/base/write_all.h"
#include "kit/line/connection_serial.h"
#include "kit/line/connection_socket.h"
#include "kit/line/connection_tty.h"
#include "kit/session/signals.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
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
    write_all(sysop_log.fd, out);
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
    int target = log >= 0 ? log : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Descriptor 2 itself too, for anything that writes to it directly.
    bool moved = target >= 0 && dup2(target, 2) == 2;
    if (log >= 0)
        dos_host().close(log);
    else if (target >= 0)
        ::close(target);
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
        line.remote = std::make_unique<SocketConnection>(0, 1);
        line.label = "telnet";
        line.can_probe = true;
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
    return true;
}

bool open_handle(const ODControl &ctl, CallerLine &line, int handle,
                 std::string &error) {
    if (handle == 0) return open_stdio(line, error);
    // The sysop's shell (Alt-J) and what it starts must not hold the
    // caller's line open after the door has gone.
    fcntl(handle, F_SETFD, fcntl(handle, F_GETFD) | FD_CLOEXEC);
    if (is_socket(handle)) {
        line.remote = std::make_unique<SocketConnection>(handle, handle);
        line.label = "telnet";
        line.can_probe = true;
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

// COM<n> is the device DOOR_COM<n> names, else /dev/ttyS<n-1>.
bool open_serial(const ODControl &ctl, CallerLine &line, std::string &error) {
    int com = ctl.port + 1;
    std::string name = "DOOR_COM" + std::to_string(com);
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

bool choose(const ODControl &ctl, CallerLine &line, std::string &error) {
    if (ctl.force_local) {
        line.label = "Local";
        return true;
    }
    int type = ctl.comm_type; // -1: not a DOOR32.SYS
    bool handed_over = type == 1 || type == 2 || ctl.handle_forced ||
                       (type == -1 && ctl.handle_given);
    if (handed_over) {
        std::int64_t handle = ctl.handle;
        if (handle == 0 || is_open(handle))
            return open_handle(ctl, line, static_cast<int>(handle), error);
        line.notice = "The caller's line, descriptor " +
                      std::to_string(handle) +
                      ", is not open: taking standard input and output "
                      "instead.";
        return open_stdio(line, error);
    }
    // Synchronet and WWIV write comm type 0 for a native door on Linux.
    if (type == 0) return open_stdio(line, error);
    if (ctl.baud != 0) return open_serial(ctl, line, error);
    line.label = "Local";
    return true;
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
