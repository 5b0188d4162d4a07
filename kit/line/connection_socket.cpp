#include "kit/line/connection_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

SocketConnection::SocketConnection(int in, int out, bool telnet)
    : in_(in), out_(out), telnet_on_(telnet) {
    // Never larger than the board left it. Linux reports twice what was
    // asked (its bookkeeping), and a size set stops the growing.
    int size = 0;
    socklen_t len = sizeof size;
    if (getsockopt(out_, SOL_SOCKET, SO_SNDBUF, &size, &len) != 0) return;
    size = std::min(send_queue_bytes, size / 2);
    if (size > 0) setsockopt(out_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

long SocketConnection::read(char *buf, std::size_t size) {
    if (gone_) return -1;
    // Filtering never lengthens what it reads, so taking at most `size`
    // bytes leaves nothing behind that the descriptor would not report.
    char raw[1024];
    ssize_t n = ::recv(in_, raw, std::min(size, sizeof raw), MSG_DONTWAIT);
    if (n == 0 ||
        (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        gone_ = true; // closed or reset
        return -1;
    }
    if (n < 0) return 0;
    if (!telnet_on_) {
        std::memcpy(buf, raw, static_cast<std::size_t>(n));
        return static_cast<long>(n);
    }
    return static_cast<long>(telnet_.input(
        std::string_view(raw, static_cast<std::size_t>(n)), buf, size));
}

Sent SocketConnection::write(std::string_view bytes) {
    if (gone_) return Sent::gone;
    if (telnet_on_)
        telnet_.output(bytes, unsent_);
    else
        unsent_.append(bytes);
    return send_unsent(out_, true);
}

bool SocketConnection::carrier() {
    return !gone_;
}

void SocketConnection::close(bool hang_up) {
    // The board keeps its own copy of the socket; only a hang-up ends the
    // session for both.
    if (hang_up) ::shutdown(in_, SHUT_RDWR);
    if (out_ != in_) ::close(out_);
    ::close(in_);
}
