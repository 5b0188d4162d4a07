// A caller on a serial port: the modem line a drop file names as COM<n>.
// Raw at the drop file's (or the forced) rate with RTS/CTS flow control;
// carrier is the DCD line. The board hangs up, not the door: the port is
// let go without dropping DTR, except when the sysop hangs up.
#pragma once

#include "kit/line/connection.h"

#include <memory>
#include <string>

class SerialConnection : public Connection {
  public:
    // Opens the device at `bps`. Null, with the reason in `error`, when it
    // cannot be opened or is not a serial port.
    static std::unique_ptr<SerialConnection> open(const std::string &device,
                                                  long bps, std::string &error);
    ~SerialConnection() override;

    int fd() const override { return fd_; }
    long read(char *buf, std::size_t size) override;
    Sent write(std::string_view bytes) override;
    bool carrier() override;
    // A port with modem lines has DCD looked at four times a second: not
    // every driver reports a carrier drop as a hang-up on the descriptor.
    double carrier_poll_interval() const override {
        return modem_lines_ ? 0.25 : 0;
    }
    void close(bool hang_up) override;

    // The rate the port was set to: a rate no UART has is taken as the
    // next one up.
    long bps() const { return bps_; }

  private:
    int fd_ = -1;
    long bps_ = 0;
    bool modem_lines_ = false; // DCD and DTR can be read and set
};
