#include "kit/line/connection.h"

#include "kit/base/monotonic.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// Long enough not to spin, short enough that the watch's verdict (time up,
// the door leaving) lands well inside a second.
constexpr int slice_ms = 200;

} // namespace

bool Connection::send_all(int out, std::string_view bytes, bool socket) {
    double last_taken = monotonic_seconds();
    bool watch_wake = watch_.wake_fd != nullptr;
    while (!bytes.empty()) {
        ssize_t n = socket ? ::send(out, bytes.data(), bytes.size(),
                                    MSG_DONTWAIT | MSG_NOSIGNAL)
                           : ::write(out, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            last_taken = monotonic_seconds();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false; // EPIPE, ECONNRESET, EIO: the caller is gone

        // The line is full: wait for room, a hang-up or a signal.
        pollfd fds[2] = {{out, POLLOUT, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        if (watch_wake) {
            fds[1].fd = watch_.wake_fd();
            if (fds[1].fd >= 0) count = 2;
        }
        int ready = poll(fds, count, slice_ms);
        if (ready < 0 && errno != EINTR) return false;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        // The wake descriptor stays readable until the kit drains it; once
        // it has fired, the verdict below has the news and the slices do.
        if (count == 2 && fds[1].revents) watch_wake = false;
        if (!carrier()) return false;
        if (watch_.verdict) {
            switch (watch_.verdict(monotonic_seconds() - last_taken)) {
            case Stall::wait:
                break;
            case Stall::drop:
                return true;
            case Stall::hang_up:
                return false;
            }
        }
    }
    return true;
}

bool Connection::hung_up(int fd) {
    pollfd p = {fd, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL));
}
