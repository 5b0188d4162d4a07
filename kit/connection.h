// The line to a remote caller: a serial port, or a socket or terminal the
// board handed over. One small interface; the kit never cares which.
#pragma once

#include <cstddef>
#include <string_view>

class Connection {
  public:
    virtual ~Connection() = default;
    // Descriptor to wait on for input and hang-up.
    virtual int fd() const = 0;
    // Bytes from the caller: the count, 0 when nothing was waiting, -1 when
    // the carrier is gone.
    virtual long read(char *buf, std::size_t size) = 0;
    // Sends all of it; false when the carrier is gone.
    virtual bool write(std::string_view bytes) = 0;
    // True while the caller is still there.
    virtual bool carrier() = 0;
    // Seconds between carrier checks the line needs beyond poll()'s own
    // hang-up report (a serial port's DCD line), or 0.
    virtual double carrier_poll_interval() const { return 0; }
    // Lets go of the line; drops it only when hang_up is true.
    virtual void close(bool hang_up) = 0;
};
