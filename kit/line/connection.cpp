#include "kit/line/connection.h"

#include "kit/base/monotonic.h"

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// Milliseconds from now until `deadline`, rounded up; 0 once it has come.
int ms_until(double deadline) {
    double left = deadline - monotonic_seconds();
    if (left <= 0) return 0;
    return static_cast<int>(std::ceil(left * 1000.0));
}

} // namespace

Sent Connection::send_unsent(int in, int out, bool socket, double deadline) {
    std::size_t done = 0;
    Sent result = Sent::all;
    while (done < unsent_.size()) {
        const char *p = unsent_.data() + done;
        std::size_t size = unsent_.size() - done;
        ssize_t n = socket ? ::send(out, p, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                           : ::write(out, p, size);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result = Sent::gone; // EPIPE, ECONNRESET, EIO: the caller is gone
            break;
        }

        // The line is full: wait for room, the end of the caller's input or
        // a hang-up, until the deadline. Keys waiting on `in` are not asked
        // about: they stay unread until the door next waits for one. A
        // signal ends the wait early, so the writer hears of it at once.
        int wait_ms = ms_until(deadline);
        if (wait_ms == 0) {
            result = Sent::would_block;
            break;
        }
        constexpr short gone = POLLERR | POLLHUP | POLLNVAL;
        pollfd fds[2] = {{out, POLLOUT, 0}, {-1, 0, 0}};
        if (in == out)
            fds[0].events |= POLLRDHUP;
        else
            fds[1] = {in, POLLRDHUP, 0};
        int ready = poll(fds, 2, wait_ms);
        if ((ready < 0 && errno != EINTR) ||
            (fds[0].revents & (gone | POLLRDHUP)) ||
            (fds[1].revents & (gone | POLLRDHUP)) || !carrier()) {
            result = Sent::gone;
            break;
        }
        if (ready < 0) {
            result = Sent::would_block; // a signal: the writer looks first
            break;
        }
    }
    unsent_.erase(0, done);
    if (result == Sent::gone) unsent_.clear();
    return result;
}

bool Connection::hung_up(int fd) {
    pollfd p = {fd, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL));
}
