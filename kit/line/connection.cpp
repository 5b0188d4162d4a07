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

bool Connection::send_all(int in, int out, std::string_view bytes,
                          bool socket) {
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

        // The line is full: wait for room, the end of the caller's input, a
        // hang-up or a signal. Keys waiting on `in` are not asked about:
        // they stay unread until the door next waits for one.
        constexpr short gone = POLLERR | POLLHUP | POLLNVAL;
        pollfd fds[3] = {{out, POLLOUT, 0}, {-1, 0, 0}, {-1, POLLIN, 0}};
        if (in == out)
            fds[0].events |= POLLRDHUP;
        else
            fds[1] = {in, POLLRDHUP, 0};
        if (watch_wake) fds[2].fd = watch_.wake_fd();
        int ready = poll(fds, 3, slice_ms);
        if (ready < 0 && errno != EINTR) return false;
        if (fds[0].revents & (gone | POLLRDHUP)) return false;
        if (fds[1].revents & (gone | POLLRDHUP)) return false;
        // The wake descriptor stays readable until the kit drains it; once
        // it has fired, the verdict below has the news and the slices do.
        if (fds[2].revents) watch_wake = false;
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
