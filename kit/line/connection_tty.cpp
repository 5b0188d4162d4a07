#include "kit/line/connection_tty.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opening the descriptor again through /proc gives a file description of
// our own, so non-blocking mode never leaks to the board's copy (a shell
// or board left with a non-blocking terminal misbehaves). Without /proc the
// board's description is changed and put back at close.
bool StreamConnection::copy_of(int fd, int access, Copy &copy) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    copy.fd = ::open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (copy.fd >= 0) return true;
    copy.fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy.fd < 0) return false;
    copy.shared_flags = fcntl(copy.fd, F_GETFL);
    if (copy.shared_flags < 0 ||
        fcntl(copy.fd, F_SETFL, copy.shared_flags | O_NONBLOCK) != 0) {
        ::close(copy.fd);
        copy.fd = -1;
        return false;
    }
    return true;
}

void StreamConnection::release(Copy &copy) {
    if (copy.fd < 0) return;
    if (copy.shared_flags >= 0) fcntl(copy.fd, F_SETFL, copy.shared_flags);
    ::close(copy.fd);
    copy.fd = -1;
}

std::unique_ptr<StreamConnection> StreamConnection::open(int in, int out,
                                                         std::string &error) {
    std::unique_ptr<StreamConnection> c(new StreamConnection);
    bool same = in == out;
    if (!copy_of(in, same ? O_RDWR : O_RDONLY, c->in_) ||
        (!same && !copy_of(out, O_WRONLY, c->out_))) {
        error = "descriptor " + std::to_string(c->in_.fd < 0 ? in : out) +
                " cannot be used: " + std::strerror(errno);
        return nullptr;
    }
    int tty = isatty(c->in_.fd)             ? c->in_.fd
              : !same && isatty(c->out_.fd) ? c->out_.fd
                                            : -1;
    if (tty >= 0 && c->raw_.save(tty) && !c->raw_.raw(RawMode::line))
        c->raw_.forget();
    return c;
}

StreamConnection::~StreamConnection() {
    close(false);
}

long StreamConnection::read(char *buf, std::size_t size) {
    if (gone_) return -1;
    ssize_t n = ::read(in_.fd, buf, size);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    gone_ = true; // EOF, or EIO once the terminal has hung up
    return -1;
}

Sent StreamConnection::write(std::string_view bytes) {
    if (gone_) return Sent::gone;
    unsent_ += bytes;
    return send_unsent(output_fd(), false);
}

bool StreamConnection::carrier() {
    return !gone_;
}

void StreamConnection::close(bool hang_up) {
    if (closed_) return;
    closed_ = true;
    if (raw_.fd() >= 0) {
        if (hang_up) {
            // Speed 0 is the terminal's own hang-up (DTR drops on a serial
            // terminal); settings are not put back over it.
            termios t = raw_.saved();
            cfsetospeed(&t, B0);
            cfsetispeed(&t, B0);
            raw_.restore_as(t);
        } else {
            raw_.restore();
        }
    }
    release(in_);
    release(out_);
}
