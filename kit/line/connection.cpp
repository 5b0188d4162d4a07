#include "kit/line/connection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Sent Connection::send_unsent(int out, bool socket) {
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            result = Sent::would_block; // the line is full: the rest waits
            break;
        }
        result = Sent::gone; // EPIPE, ECONNRESET, EIO: the caller is gone
        break;
    }
    unsent_.erase(0, done);
    if (result == Sent::gone) lost();
    return result;
}

Sent Connection::ready(short out_revents, short in_revents) {
    // Room, or the end of the caller's input or a hang-up. Keys waiting on
    // the input are not asked about: they stay unread until the door next
    // waits for one.
    constexpr short gone = POLLERR | POLLHUP | POLLNVAL | POLLRDHUP;
    if ((out_revents & gone) || (in_revents & gone) || !carrier()) {
        lost();
        return Sent::gone;
    }
    if (!(out_revents & POLLOUT)) return Sent::would_block;
    return write({});
}

void Connection::lost() {
    gone_ = true;
    unsent_.clear();
}
