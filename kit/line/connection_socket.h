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
    // are never made non-blocking, only used with non-blocking calls.
    SocketConnection(int in, int out, bool telnet = true)
        : in_(in), out_(out), telnet_on_(telnet) {}

    int fd() const override { return in_; }
    int output_fd() const override { return out_; }
    long read(char *buf, std::size_t size) override;
    Sent write(std::string_view bytes, double deadline) override;
    bool carrier() override;
    void close(bool hang_up) override;

  private:
    int in_, out_;
    bool gone_ = false;
    bool telnet_on_;
    TelnetFilter telnet_;
};
