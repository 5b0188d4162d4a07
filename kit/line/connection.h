// The line to a remote caller: a serial port, or a socket or terminal the
// board handed over. One small interface; the kit never cares which.
#pragma once

#include <cstddef>
#include <string_view>

// What a write does when the line has taken nothing for a while: the caller
// may have stopped reading, and the door must still end on time.
enum class Stall {
    wait,    // keep waiting for the line
    drop,    // give the rest up: the door is about to end anyway
    hang_up, // the caller is to be treated as gone
};

// The kit's say in a write that cannot go out at once.
struct WriteWatch {
    // Readable when something may have changed (a signal arrived); -1 none.
    int (*wake_fd)() = nullptr;
    // Asked after every short wait, with the seconds since the line last
    // took a byte.
    Stall (*verdict)(double stalled_seconds) = nullptr;
};

class Connection {
  public:
    virtual ~Connection() = default;
    // Descriptor to wait on for input and hang-up.
    virtual int fd() const = 0;
    // Descriptor the caller's bytes go out on, when it is not fd(): the
    // wait watches it too, so a reader that goes away is noticed at once.
    virtual int output_fd() const { return fd(); }
    // Bytes from the caller: the count, 0 when nothing was waiting, -1 when
    // the carrier is gone.
    virtual long read(char *buf, std::size_t size) = 0;
    // Sends all of it, waiting in short slices while the line is full;
    // false when the carrier is gone. Bytes the watch drops count as sent.
    virtual bool write(std::string_view bytes) = 0;
    // True while the caller is still there.
    virtual bool carrier() = 0;
    // Seconds between carrier checks the line needs beyond poll()'s own
    // hang-up report (a serial port's DCD line), or 0.
    virtual double carrier_poll_interval() const { return 0; }
    // Lets go of the line; drops it only when hang_up is true.
    virtual void close(bool hang_up) = 0;

    void watch_writes(WriteWatch watch) { watch_ = watch; }

  protected:
    // Writes bytes to a non-blocking descriptor (send() on a socket),
    // waiting for room in slices and asking the watch between them. The
    // end of the caller's input on `in` (a half-closed socket, a pipe with
    // no writer left) while it waits is the caller gone.
    bool send_all(int in, int out, std::string_view bytes, bool socket);
    // True when poll() reports the descriptor hung up, in error or closed.
    static bool hung_up(int fd);

    WriteWatch watch_;
};
