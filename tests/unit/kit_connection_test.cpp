// The caller's line on real descriptors: a socketpair for a telnet socket,
// a pseudo-terminal for a terminal or a serial port, pipes for standard
// input and output.
#include "kit/doorkit.h"
#include "kit/line/connection_serial.h"
#include "kit/line/connection_socket.h"
#include "kit/line/connection_tty.h"
#include "kit/session/caller_line.h"
#include "kit/session/kit_state.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Everything readable on fd within `wait_ms`.
std::string drain(int fd, int wait_ms = 100) {
    std::string got;
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        wait_ms = 20;
    }
    return got;
}

// Writes bytes with a few seconds to spare: all of it out.
bool sends(Connection &c, std::string_view bytes) {
    return kit_line_send(c, bytes, kit_now() + 5) == Sent::all;
}

// Keys the line hands out once its descriptor says they are there.
std::string keys_from(Connection &c) {
    std::string got;
    pollfd p = {c.fd(), POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
        char buf[256];
        long n = c.read(buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

struct SocketPair {
    int door = -1, caller = -1;
    SocketPair() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
            door = sv[0];
            caller = sv[1];
        }
    }
    ~SocketPair() {
        if (caller >= 0) ::close(caller);
    }
    // A door side that holds little, so a caller who stops reading fills
    // it quickly.
    void shrink() {
        int small = 4096;
        setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
};

struct Pty {
    int master = -1, slave = -1;
    std::string name;
    Pty() {
        char path[64];
        if (openpty(&master, &slave, path, nullptr, nullptr) == 0) name = path;
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    void hang_up() {
        ::close(master);
        master = -1;
    }
};

TEST(SocketLine, KeysArriveWithoutTelnetAndNothingIsAnswered) {
    SocketPair s;
    SocketConnection line(s.door, s.door);
    std::string wire = "\xff\xfd\x01\xff\xfb\x1f\xff\xfd\x18" // DO ECHO...
                       "3\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                       "hi\xff\xff\r\0"s;
    ASSERT_EQ(::write(s.caller, wire.data(), wire.size()),
              static_cast<ssize_t>(wire.size()));
    EXPECT_EQ(keys_from(line), "3hi\xff\r\0"s);
    EXPECT_EQ(drain(s.caller), "") << "the line answered a negotiation";

    ASSERT_TRUE(sends(line, "\x1b[1;33mJ\xffrn\r\n"));
    EXPECT_EQ(drain(s.caller), "\x1b[1;33mJ\xff\xffrn\r\n");
    line.close(false);
}

TEST(SocketLine, ClosedOrResetIsCarrierLoss) {
    SocketPair s;
    SocketConnection line(s.door, s.door);
    EXPECT_TRUE(kit_line_carrier(line));
    ::close(s.caller);
    s.caller = -1;
    char buf[16];
    EXPECT_EQ(line.read(buf, sizeof buf), -1);
    EXPECT_FALSE(kit_line_carrier(line));
    EXPECT_EQ(kit_line_send(line, "anyone there?", kit_now() + 5), Sent::gone);
    line.close(false);
}

// What the kernel holds for a caller who reads nothing stays small: the
// socket's send buffer is fixed at the line's bound, or kept where the
// board left it smaller.
TEST(SocketLine, SendBufferIsBoundedNeverRaised) {
    auto send_buffer = [](int fd) {
        int size = 0;
        socklen_t len = sizeof size;
        getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len);
        return size;
    };
    SocketPair roomy, small;
    small.shrink();
    int was_small = send_buffer(small.door);
    ASSERT_GT(send_buffer(roomy.door), 2 * SocketConnection::send_queue_bytes);
    SocketConnection a(roomy.door, roomy.door), b(small.door, small.door);
    // Linux reports twice the size asked for.
    EXPECT_EQ(send_buffer(roomy.door), 2 * SocketConnection::send_queue_bytes);
    EXPECT_EQ(send_buffer(small.door), was_small);
    a.close(false);
    b.close(false);
}

// Keys on one socket, the screen on another (standard input and output as
// two sockets): either one's peer going is carrier loss, and the wait has
// the output socket to watch for it.
TEST(SocketLine, EitherSocketOfAPairClosedIsCarrierLoss) {
    for (bool keys_side : {true, false}) {
        SocketPair keys, screen;
        SocketConnection line(keys.door, screen.door);
        EXPECT_EQ(line.output_fd(), screen.door);
        EXPECT_TRUE(kit_line_carrier(line));
        SocketPair &gone = keys_side ? keys : screen;
        ::close(gone.caller);
        gone.caller = -1;
        EXPECT_FALSE(kit_line_carrier(line)) << (keys_side ? "keys" : "screen");
        line.close(false);
    }
}

// A caller who has stopped reading: the write waits until its deadline and
// keeps the rest, or ends as soon as the caller goes, never later.

// What the caller does 300 ms into the stalled write.
enum class CallerEnd { nothing, hangs_up, stops_sending };

TEST(SocketLine, StalledWriteEndsOnHangUpOrItsDeadline) {
    const std::string screen(1 << 20, 'x');
    struct {
        const char *what;
        double deadline; // seconds from the start
        CallerEnd caller_end;
        Sent sent;
        double at_least;
    } cases[] = {
        {"caller hangs up", 5, CallerEnd::hangs_up, Sent::gone, 0.25},
        {"the deadline comes first: the rest waits", 0.3, CallerEnd::nothing,
         Sent::would_block, 0.25},
        {"no time given: nothing is waited for", 0, CallerEnd::nothing,
         Sent::would_block, 0.0},
        // A half-close: the caller's keys have ended, and a caller who
        // neither reads nor sends is gone.
        {"caller shuts down its sending side", 5, CallerEnd::stops_sending,
         Sent::gone, 0.25},
    };
    for (const auto &c : cases) {
        SocketPair s;
        s.shrink();
        SocketConnection line(s.door, s.door);
        // Keys typed before the line filled, still unread when it ends.
        ASSERT_EQ(::write(s.caller, "5 5 ", 4), 4);
        std::thread caller;
        if (c.caller_end != CallerEnd::nothing)
            caller = std::thread([&s, &c] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (c.caller_end == CallerEnd::stops_sending) {
                    ::shutdown(s.caller, SHUT_WR);
                    // Hangs up in the end, so a write that missed the
                    // half-close fails the test on its time, not by hanging.
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                }
                ::close(s.caller);
                s.caller = -1;
            });
        auto start = Clock::now();
        double deadline = c.deadline > 0 ? kit_now() + c.deadline : 0;
        EXPECT_EQ(kit_line_send(line, screen, deadline), c.sent) << c.what;
        double took = seconds_since(start);
        if (caller.joinable()) caller.join();
        EXPECT_LT(took, 1.0) << c.what;
        EXPECT_GE(took, c.at_least) << c.what;
        if (c.sent == Sent::would_block) {
            EXPECT_GT(line.unsent(), 0u) << c.what;
            EXPECT_LT(line.unsent(), screen.size()) << c.what;
            line.drop_unsent();
            EXPECT_EQ(line.unsent(), 0u) << c.what;
        } else {
            EXPECT_EQ(line.unsent(), 0u) << c.what;
        }
        line.close(false);
    }
}

// A write that stopped at its deadline goes on where it stopped: what the
// next writes add comes after it, and every byte reaches the caller once,
// in order (on a telnet socket, escaped once).
TEST(SocketLine, AWriteThatWouldBlockGoesOnWhereItStopped) {
    SocketPair s;
    s.shrink();
    SocketConnection line(s.door, s.door);
    std::string first, expected;
    for (int i = 0; i < 20000; ++i) {
        first += static_cast<char>('a' + i % 26);
        if (i % 1000 == 0) first += '\xff';
    }
    for (char ch : first) {
        expected += ch;
        if (ch == '\xff') expected += ch;
    }
    EXPECT_EQ(kit_line_send(line, first, 0), Sent::would_block);
    EXPECT_EQ(kit_line_send(line, "\xff-end", 0), Sent::would_block);
    expected += "\xff\xff-end";
    std::string got;
    std::thread caller([&] { got = drain(s.caller, 2000); });
    EXPECT_EQ(kit_line_send(line, {}, kit_now() + 5), Sent::all);
    caller.join();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(line.unsent(), 0u);
    line.close(false);
}

TEST(TerminalLine, RawWhileOpenAndGivenBackAsItWas) {
    Pty pty;
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    int flags = fcntl(pty.slave, F_GETFL);
    std::string error;
    auto line = StreamConnection::open(pty.slave, pty.slave, error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->terminal());
    termios raw{};
    tcgetattr(pty.slave, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    // The board's own description is never made non-blocking.
    EXPECT_EQ(fcntl(pty.slave, F_GETFL), flags);

    ASSERT_EQ(::write(pty.master, "\x03q\r", 3), 3);
    EXPECT_EQ(keys_from(*line), "\x03q\r"); // Ctrl-C is a key, not a signal
    ASSERT_TRUE(sends(*line, "\n\r"));
    EXPECT_EQ(drain(pty.master), "\n\r"); // no output translation

    line->close(false);
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST(TerminalLine, ClosedTerminalIsCarrierLoss) {
    Pty pty;
    std::string error;
    auto line = StreamConnection::open(pty.slave, pty.slave, error);
    ASSERT_TRUE(line) << error;
    pty.hang_up();
    pollfd p = {line->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1) << "no hang-up report";
    char buf[16];
    EXPECT_EQ(line->read(buf, sizeof buf), -1);
    EXPECT_EQ(kit_line_send(*line, "x", kit_now() + 5), Sent::gone);
}

TEST(PipeLine, EndOfEitherPipeIsCarrierLoss) {
    signal(SIGPIPE, SIG_IGN); // as the kit has it
    for (bool close_input : {true, false}) {
        int keys[2], screen[2];
        ASSERT_EQ(pipe(keys), 0);
        ASSERT_EQ(pipe(screen), 0);
        std::string error;
        auto line = StreamConnection::open(keys[0], screen[1], error);
        ASSERT_TRUE(line) << error;
        EXPECT_FALSE(line->terminal());
        ASSERT_TRUE(sends(*line, "menu"));
        EXPECT_EQ(drain(screen[0]), "menu");
        char buf[16];
        if (close_input) {
            ::close(keys[1]);
            EXPECT_EQ(line->read(buf, sizeof buf), -1);
        } else {
            ::close(screen[0]);
            EXPECT_EQ(kit_line_send(*line, "menu", kit_now() + 5), Sent::gone);
        }
        EXPECT_FALSE(kit_line_carrier(*line)) << "close_input " << close_input;
        line->close(false);
        for (int fd : {keys[0], screen[1], close_input ? screen[0] : keys[1]})
            ::close(fd);
    }
}

TEST(SerialLine, RawAtTheRateWithFlowControlAndNoHangUpOnClose) {
    struct {
        long asked, set;
        speed_t code;
    } rates[] = {{38400, 38400, B38400},
                 {2400, 2400, B2400},
                 {26400, 38400, B38400}, // a modem's connect rate
                 {5000000, 921600, B921600}};
    for (const auto &r : rates) {
        Pty pty;
        std::string error;
        auto line = SerialConnection::open(pty.name, r.asked, error);
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(line->bps(), r.set);
        termios t{};
        tcgetattr(pty.slave, &t);
        // qemu-user (a cross build's tests, VELNORA_EMULATOR set) carries
        // no rate above 460800 to the terminal and back: there only the
        // line's own figure above stands for those.
        if (r.set <= 460800 || !std::getenv("VELNORA_EMULATOR")) {
            EXPECT_EQ(cfgetospeed(&t), r.code) << r.asked;
        }
        EXPECT_TRUE(t.c_cflag & CRTSCTS);
        EXPECT_FALSE(t.c_cflag & HUPCL);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
        ASSERT_EQ(::write(pty.master, "V", 1), 1);
        EXPECT_EQ(keys_from(*line), "V");
        pty.hang_up();
        char buf[8];
        EXPECT_EQ(keys_from(*line), "");
        EXPECT_EQ(line->read(buf, sizeof buf), -1);
    }
}

TEST(SerialLine, UnusableDeviceIsNamed) {
    struct {
        const char *device, *says;
    } cases[] = {{"/nonexistent/ttyS9", "/nonexistent/ttyS9"},
                 {"/dev/null", "is not a serial port"}};
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(SerialConnection::open(c.device, 9600, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// Standard input and output replaced for one test by pipes or a socket.
class StdioSwap {
  public:
    explicit StdioSwap(bool socket) {
        saved_[0] = dup(0);
        saved_[1] = dup(1);
        if (socket) {
            int sv[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
            dup2(sv[0], 0);
            dup2(sv[0], 1);
            ::close(sv[0]);
            far_[0] = sv[1];
        } else {
            int in[2], out[2];
            pipe(in);
            pipe(out);
            dup2(in[0], 0);
            dup2(out[1], 1);
            ::close(in[0]);
            ::close(out[1]);
            far_[0] = in[1];
            far_[1] = out[0];
        }
    }
    ~StdioSwap() {
        dup2(saved_[0], 0);
        dup2(saved_[1], 1);
        for (int fd : {saved_[0], saved_[1], far_[0], far_[1]})
            if (fd >= 0) ::close(fd);
    }

  private:
    int saved_[2] = {-1, -1};
    int far_[2] = {-1, -1};
};

enum class Kind { local, socket, stream, serial };

TEST(CallerLineChoice, TheLineTheDropFileAndOptionsName) {
    Pty pty, com1;
    SocketPair sock;
    const int closed_fd = 987; // above anything this test opens
    ASSERT_EQ(fcntl(closed_fd, F_GETFD), -1);
    int file_fd = ::open("/dev/null", O_RDONLY);
    setenv("DOOR_COM1", com1.name.c_str(), 1);
    setenv("DOOR_COM2", "/nonexistent/com2", 1);
    unsetenv("DOOR_COM3");
    auto not_open = [](std::int64_t n) {
        return "descriptor " + std::to_string(n) + ", is not open";
    };
    const std::string big_notices[] = {
        not_open(sock.door + 65536),
        not_open(sock.door + 4294967296LL),
        not_open(-65536 + sock.door),
    };

    struct {
        const char *what;
        int comm_type;
        std::int64_t handle;
        bool handle_given;
        long baud;
        int port;
        bool stdio_is_socket;
        Kind kind;
        bool on_stdio;
        const char *label;             // or, for a failure, part of the message
        const char *notice;            // on stderr, or ""
        bool handle_forced = false;    // the HANDLE option, over DOOR32.SYS
        std::int64_t drop_handle = -1; // DOOR32.SYS's own, under HANDLE
        bool port_forced = false;      // -PORT or SerialPort
    } cases[] = {
        {"DOOR32 telnet socket", 2, sock.door, true, 38400, 0, false,
         Kind::socket, false, "telnet", ""},
        {"DOOR32 serial handle that is a terminal", 1, pty.slave, true, 38400,
         0, false, Kind::stream, false, "38400 bps", ""},
        // -1 names no descriptor by intent: no notice for it.
        {"DOOR32 telnet with handle -1 (ENiGMA)", 2, -1, true, 115200, 0, false,
         Kind::stream, true, "stdio", ""},
        {"DOOR32 telnet with a closed handle", 2, closed_fd, true, 38400, 0,
         false, Kind::stream, true, "stdio", "not open"},
        {"DOOR32 comm type 0 (Synchronet, WWIV)", 0, -1, true, 38400, 0, false,
         Kind::stream, true, "stdio", ""},
        {"DOOR32 comm type 0, handle 0", 0, 0, true, 0, 0, false, Kind::stream,
         true, "stdio", ""},
        {"handle 0 with a socket on stdio", 2, 0, true, 38400, 0, true,
         Kind::socket, true, "telnet", ""},
        {"HANDLE option with another drop file", -1, sock.door, true, 2400, 0,
         false, Kind::socket, false, "telnet", ""},
        {"HANDLE option over DOOR32 comm type 0 (WWIV's socket mode)", 0,
         sock.door, true, 38400, 0, false, Kind::socket, false, "telnet", "",
         true},
        {"HANDLE 0 option over DOOR32 comm type 2", 2, 0, true, 38400, 0, true,
         Kind::socket, true, "telnet", "", true},
        // Numbers no descriptor has, whose low 16 or 32 bits name one
        // that is open here: the notice names them as given.
        {"HANDLE past 16 bits", -1, sock.door + 65536, true, 0, 0, false,
         Kind::stream, true, "stdio", big_notices[0].c_str()},
        {"HANDLE past 32 bits", -1, sock.door + 4294967296LL, true, 0, 0, false,
         Kind::stream, true, "stdio", big_notices[1].c_str()},
        {"HANDLE at the top of 32 bits", -1, 2147483647, true, 0, 0, false,
         Kind::stream, true, "stdio", "descriptor 2147483647, is not open"},
        // A HANDLE that is not open leaves the drop file's own line.
        {"HANDLE not open, serial drop file", -1, closed_fd, true, 19200, 0,
         false, Kind::serial, false, "19200 bps",
         "is not open: taking the drop file's line instead"},
        {"HANDLE not open over DOOR32 telnet", 2, closed_fd, true, 38400, 0,
         false, Kind::socket, false, "telnet",
         "is not open: taking the drop file's line instead", true, sock.door},
        {"HANDLE not open over DOOR32 comm type 0", 0, closed_fd, true, 38400,
         0, false, Kind::stream, true, "stdio",
         "is not open: taking standard input and output instead", true, -1},
        {"HANDLE not open, COM port no one named", -1, closed_fd, true, 38400,
         2, false, Kind::stream, true, "stdio",
         "is not open: taking standard input and output instead"},
        {"DOOR32 handle below -1", 2, -65536 + sock.door, true, 38400, 0, false,
         Kind::stream, true, "stdio", big_notices[2].c_str()},
        {"HANDLE naming a file", -1, file_fd, true, 2400, 0, false, Kind::local,
         false, "neither a socket nor a terminal", ""},
        {"remote caller on COM1", -1, 0, false, 19200, 0, false, Kind::serial,
         false, "19200 bps", ""},
        {"remote caller on COM2, no such port", -1, 0, false, 2400, 1, false,
         Kind::local, false, "/nonexistent/com2", ""},
        // Hosts write COM1 for socket and pty callers: a port is a serial
        // line only where DOOR_COM<n> or -PORT names it.
        {"COM3 in the drop file, DOOR_COM3 unset", -1, 0, false, 38400, 2,
         false, Kind::stream, true, "stdio",
         "names COM3, a serial line only when DOOR_COM3 names its device"},
        {"COM40 forced by -PORT", -1, 0, false, 38400, 39, false, Kind::local,
         false, "/dev/ttyS39", "", false, -1, true},
        {"local caller", -1, 0, false, 0, 0, false, Kind::local, false, "Local",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        od_control.comm_type = static_cast<std::int16_t>(c.comm_type);
        od_control.handle = c.handle;
        od_control.handle_given = c.handle_given;
        od_control.handle_forced = c.handle_forced;
        od_control.drop_handle = c.drop_handle;
        od_control.forced_port_set = c.port_forced;
        od_control.baud = c.baud;
        od_control.port = static_cast<std::int16_t>(c.port);
        CallerLine line;
        std::string error, notice;
        bool opened;
        {
            // Test output goes to standard output: swapped only meanwhile.
            StdioSwap stdio(c.stdio_is_socket);
            testing::internal::CaptureStderr();
            opened = caller_line_open(od_control, line, error);
            // The opener tells the notice; it prints nothing itself.
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            notice = line.notice;
        }
        bool fails = c.kind == Kind::local && std::string(c.label) != "Local";
        ASSERT_EQ(opened, !fails) << error;
        if (fails) {
            EXPECT_NE(error.find(c.label), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(line.label, c.label);
        EXPECT_EQ(line.on_stdio, c.on_stdio);
        Connection *r = line.remote.get();
        switch (c.kind) {
        case Kind::local:
            EXPECT_EQ(r, nullptr);
            break;
        case Kind::socket:
            EXPECT_NE(dynamic_cast<SocketConnection *>(r), nullptr);
            break;
        case Kind::stream:
            EXPECT_NE(dynamic_cast<StreamConnection *>(r), nullptr);
            break;
        case Kind::serial:
            EXPECT_NE(dynamic_cast<SerialConnection *>(r), nullptr);
            break;
        }
        if (*c.notice)
            EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
        else
            EXPECT_EQ(notice, "");
        // Dropping the line closes nothing: only close() does, and the next
        // cases still use these descriptors.
        line.remote.reset();
    }
    ::close(file_fd);
    unsetenv("DOOR_COM1");
    unsetenv("DOOR_COM2");
    od_control.forced_port_set = false;
}

// A connected TCP pair on the loopback, as Synchronet's passthru is.
struct LoopbackPair {
    int door = -1, caller = -1;
    LoopbackPair() {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size) ==
                0) {
            caller = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(caller, reinterpret_cast<sockaddr *>(&at), sizeof at) ==
                0)
                door = accept(listener, nullptr, nullptr);
        }
        ::close(listener);
    }
    ~LoopbackPair() {
        for (int fd : {door, caller})
            if (fd >= 0) ::close(fd);
    }
};

TEST(CallerLineChoice, SynchronetsPassthruIsRawBothWays) {
    struct {
        const char *what;
        bool sbbsctrl, sbbsdata, tcp;
        std::string keys, sent; // what "a\xffbc" gives, and "[\xff]" sends
        bool board = true;      // the variables name Synchronet's directories
    } cases[] = {
        {"Synchronet's loopback passthru", true, true, true,
         "a\xff"
         "bc",
         "[\xff]"},
        {"a local socket under Synchronet", true, true, false,
         "a\xff"
         "bc",
         "[\xff]"},
        {"no Synchronet: telnet", false, false, true, "ac", "[\xff\xff]"},
        {"SBBSCTRL alone is not Synchronet", true, false, true, "ac",
         "[\xff\xff]"},
        // Left set in a sysop's shell, naming directories of no board.
        {"the variables without Synchronet's node file", true, true, true, "ac",
         "[\xff\xff]", false},
    };
    // Synchronet's directories: its node file in ctrl.
    char tmpl[] = "/tmp/velnora-sbbs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string sbbs = tmpl;
    ASSERT_EQ(::mkdir((sbbs + "/ctrl").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((sbbs + "/data").c_str(), 0755), 0);
    ::close(::creat((sbbs + "/ctrl/node.dab").c_str(), 0644));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackPair tcp;
        SocketPair local;
        int door = c.tcp ? tcp.door : local.door;
        int caller = c.tcp ? tcp.caller : local.caller;
        ASSERT_GE(door, 0);
        const std::string at = c.board ? sbbs : "/nonexistent/sbbs";
        if (c.sbbsctrl) setenv("SBBSCTRL", (at + "/ctrl").c_str(), 1);
        if (c.sbbsdata) setenv("SBBSDATA", (at + "/data").c_str(), 1);
        od_control.comm_type = 2;
        od_control.handle = door;
        od_control.handle_given = true;
        od_control.handle_forced = false;
        od_control.baud = 38400;
        CallerLine line;
        std::string error;
        bool opened = caller_line_open(od_control, line, error);
        unsetenv("SBBSCTRL");
        unsetenv("SBBSDATA");
        ASSERT_TRUE(opened) << error;
        ASSERT_NE(dynamic_cast<SocketConnection *>(line.remote.get()), nullptr);
        EXPECT_EQ(line.label, "telnet");
        ASSERT_EQ(::write(caller,
                          "a\xff"
                          "bc",
                          4),
                  4);
        EXPECT_EQ(keys_from(*line.remote), c.keys);
        ASSERT_TRUE(sends(*line.remote, "[\xff]"));
        EXPECT_EQ(drain(caller), c.sent);
        line.remote.reset();
    }
    std::filesystem::remove_all(sbbs);
}

} // namespace

namespace {

// The kit's watch over a write the caller is not taking: it waits while
// the door has time, gives the rest up once the caller's time has run out,
// and gives the door's last words a second when it is leaving.
TEST(CallerLineWatch, StalledWriteEndsWithTheDoorsTime) {
    const std::string screen(1 << 20, 'x');
    struct {
        const char *what;
        int minutes;
        int idle_limit;
        bool exiting;
        int hang_up_ms;
        double at_least, at_most;
        bool sent;
        bool idle_out; // the door is to end for inactivity after the write
    } cases[] = {
        {"time left: waits until the caller hangs up", 60, 200, false, 500,
         0.45, 1.0, false, false},
        {"time used up: the rest is dropped", 0, 200, false, 500, 0.0, 0.45,
         true, false},
        {"leaving: a second for the last bytes", 60, 200, true, 2000, 0.95, 1.6,
         true, false},
        {"inactivity limit: the rest is dropped, the door to end", 60, 1, false,
         3000, 0.95, 1.6, true, true},
    };
    for (const auto &c : cases) {
        SocketPair s;
        s.shrink();
        od_control.comm_type = 2;
        od_control.handle = s.door;
        od_control.handle_given = true;
        CallerLine line;
        std::string error;
        ASSERT_TRUE(caller_line_open(od_control, line, error)) << error;
        kit.remote = std::move(line.remote);
        kit.clock.start(kit_now(), c.minutes, c.idle_limit);
        kit.exiting = c.exiting;
        kit.end = {};
        std::thread caller([&s, &c] {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(c.hang_up_ms));
            ::close(s.caller);
            s.caller = -1;
        });
        auto start = Clock::now();
        EXPECT_EQ(kit_send(screen), c.sent) << c.what;
        double took = seconds_since(start);
        caller.join();
        kit.exiting = false;
        EXPECT_GE(took, c.at_least) << c.what;
        EXPECT_LE(took, c.at_most) << c.what;
        EXPECT_EQ(kit.end.due && kit.end.code == 4, c.idle_out) << c.what;
        EXPECT_EQ(kit.remote->unsent(), 0u) << c.what;
        kit.end = {};
        kit.remote->close(false);
        kit.remote.reset();
    }
}

} // namespace
