// A telnet session on a socket the board handed over (DOOR32.SYS comm type
// 2, the HANDLE option, or a socket on standard input and output). The
// board has negotiated the session; this line only filters and escapes.
// A raw socket (a board's relay that does the telnet itself) passes bytes
// as they are both ways.
#pragma once

#include "kit/line/connection.h"
#include "kit/line/telnet_filter.h"

class SocketConnection : public Connection {
  public:
    // Reads from `in` and sends on `out` (the same socket, except on
    // standard input and output). The descriptors stay the board's: they
    // are never made non-blocking, only used with non-blocking calls. The
    // send buffer of `out` is fixed at send_queue_bytes at most, for good.
    SocketConnection(int in, int out, bool telnet = true);

    // What the kernel may hold for the caller, unsent: a TCP socket's send
    // buffer otherwise grows by itself (to megabytes) while a caller who
    // never reads keeps typing, and every write would succeed. Small
    // enough that such a caller stalls the door's writes within a screen
    // or two; a screen is a few kilobytes.
    static constexpr int send_queue_bytes = 16384;

    int fd() const override { return in_; }
    int output_fd() const override { return out_; }
    long read(char *buf, std::size_t size) override;
    Sent write(std::string_view bytes) override;
    bool carrier() override;
    void close(bool hang_up) override;

  private:
    int in_, out_;
    bool telnet_on_;
    TelnetFilter telnet_;
};
