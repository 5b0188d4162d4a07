#include "kit/line/connection_serial.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Rate {
    long bps;
    speed_t code;
};

constexpr Rate rates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {921600, B921600},
};

// Drop files often carry the modem's connect rate (14400, 26400, ...);
// the port runs at the next rate a UART has.
const Rate &rate_for(long bps) {
    for (const Rate &r : rates)
        if (r.bps >= bps) return r;
    return rates[std::size(rates) - 1];
}

} // namespace

std::unique_ptr<SerialConnection>
SerialConnection::open(const std::string &device, long bps,
                       std::string &error) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open the serial port " + device + ": " +
                std::strerror(errno) + ".";
        return nullptr;
    }
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        error = device + " is not a serial port.";
        ::close(fd);
        return nullptr;
    }
    const Rate &rate = rate_for(bps);
    cfmakeraw(&t);
    t.c_cflag |= CREAD | CRTSCTS;
    // HUPCL off: closing the port leaves DTR up. CLOCAL off: the driver
    // treats a DCD drop as a hang-up where it can.
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CLOCAL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, rate.code);
    cfsetospeed(&t, rate.code);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        error = "Cannot set up the serial port " + device + ": " +
                std::strerror(errno) + ".";
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<SerialConnection> c(new SerialConnection);
    c->fd_ = fd;
    c->bps_ = rate.bps;
    int lines = 0;
    c->modem_lines_ = ioctl(fd, TIOCMGET, &lines) == 0;
    return c;
}

SerialConnection::~SerialConnection() {
    close(false);
}

long SerialConnection::read(char *buf, std::size_t size) {
    if (gone_) return -1;
    ssize_t n = ::read(fd_, buf, size);
    if (n > 0) return n;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    gone_ = true; // hung up
    return -1;
}

Sent SerialConnection::write(std::string_view bytes) {
    if (gone_) return Sent::gone;
    unsent_ += bytes;
    return send_unsent(fd_, false);
}

bool SerialConnection::carrier() {
    if (gone_) return false;
    int lines = 0;
    if (!gone_ && modem_lines_ && ioctl(fd_, TIOCMGET, &lines) == 0 &&
        !(lines & TIOCM_CAR))
        gone_ = true;
    return !gone_;
}

void SerialConnection::close(bool hang_up) {
    if (fd_ < 0) return;
    if (hang_up && modem_lines_) {
        // DTR down long enough for the modem to hang up, then up again so
        // it is ready for the board's next call.
        int dtr = TIOCM_DTR;
        ioctl(fd_, TIOCMBIC, &dtr);
        struct timespec pause = {0, 500 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        ioctl(fd_, TIOCMBIS, &dtr);
    } else if (hang_up) {
        // No modem-line control (a pseudo-terminal, some adapters): speed 0
        // is the terminal's own hang-up, and stays for the board to see.
        termios t{};
        if (tcgetattr(fd_, &t) == 0) {
            cfsetospeed(&t, B0);
            cfsetispeed(&t, B0);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ::close(fd_);
    fd_ = -1;
}
