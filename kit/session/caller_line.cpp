#include "kit/session/caller_line.h"

#include "kit/doorkit.h"
#include "kit/line/connection_serial.h"
#include "kit/line/connection_socket.h"
#include "kit/line/connection_tty.h"
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long the last bytes may sit unsent while the door leaves.
constexpr double leaving_patience = 1.0;

// The kit's verdict on a write the caller's line is not taking: a hang-up
// signal ends it as carrier loss; the door's end (its time, its inactivity
// limit, or the door leaving) gives the rest up, so the clock's own ending
// follows at the next wait.
Stall write_stall(double stalled_seconds) {
    if (signals_hang_up_pending()) return Stall::hang_up;
    if (kit.exiting)
        return stalled_seconds >= leaving_patience ? Stall::drop : Stall::wait;
    kit_console_keys_while_stalled();
    double now = kit_now();
    if (kit.clock.minutes_left(now) <= 0 ||
        kit.clock.idle_seconds_left(now) <= 0)
        return Stall::drop;
    return Stall::wait;
}

bool is_open(int fd) {
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

bool is_socket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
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

bool open_handle(CallerLine &line, int handle, std::string &error) {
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
    line.label = od_control.baud > 0 ? rate_label(od_control.baud)
                                     : std::string("terminal");
    return true;
}

// COM<n> is the device DOOR_COM<n> names, else /dev/ttyS<n-1>.
bool open_serial(CallerLine &line, std::string &error) {
    int com = od_control.port + 1;
    std::string name = "DOOR_COM" + std::to_string(com);
    const char *device = std::getenv(name.c_str());
    std::string path = device && *device
                           ? std::string(device)
                           : "/dev/ttyS" + std::to_string(com - 1);
    std::string why;
    auto serial = SerialConnection::open(path, od_control.baud, why);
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

bool choose(CallerLine &line, std::string &error) {
    if (od_control.force_local) {
        line.label = "Local";
        return true;
    }
    int type = od_control.comm_type; // -1: not a DOOR32.SYS
    bool handed_over =
        type == 1 || type == 2 || (type == -1 && od_control.handle_given);
    if (handed_over) {
        int handle = od_control.handle;
        if (handle == 0 || is_open(handle))
            return open_handle(line, handle, error);
        std::fprintf(stderr,
                     "The caller's line, descriptor %d, is not open: taking "
                     "standard input and output instead.\n",
                     static_cast<int>(handle));
        return open_stdio(line, error);
    }
    // Synchronet and WWIV write comm type 0 for a native door on Linux.
    if (type == 0) return open_stdio(line, error);
    if (od_control.baud != 0) return open_serial(line, error);
    line.label = "Local";
    return true;
}

} // namespace

bool caller_line_open(CallerLine &line, std::string &error) {
    if (!choose(line, error)) return false;
    if (line.remote) line.remote->watch_writes({signals_wake_fd, write_stall});
    return true;
}
