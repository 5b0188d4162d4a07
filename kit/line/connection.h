// The line to a remote caller: a serial port, or a socket or terminal the
// board handed over. One small interface; the kit never cares which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a write did.
enum class Sent : std::uint8_t {
    all,         // every byte taken is out on the line
    would_block, // the deadline came first: the rest waits in the line
    gone,        // the caller is gone (hung up, reset, input ended)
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
    // Takes `bytes` after those still unsent and sends them, waiting for
    // room until `deadline` (monotonic seconds, CLOCK_MONOTONIC; a deadline
    // already past waits for nothing). Whoever writes decides what a line
    // that takes nothing means: it asks again, or gives the rest up.
    virtual Sent write(std::string_view bytes, double deadline) = 0;
    // Bytes taken by write() and not yet out on the line.
    std::size_t unsent() const { return unsent_.size(); }
    // Gives the unsent bytes up (the door is leaving, or its time is up).
    void drop_unsent() { unsent_.clear(); }
    // True while the caller is still there.
    virtual bool carrier() = 0;
    // Seconds between carrier checks the line needs beyond poll()'s own
    // hang-up report (a serial port's DCD line), or 0.
    virtual double carrier_poll_interval() const { return 0; }
    // Lets go of the line; drops it only when hang_up is true.
    virtual void close(bool hang_up) = 0;

  protected:
    // Sends the unsent bytes on a non-blocking descriptor (send() on a
    // socket), waiting for room until the deadline. The end of the
    // caller's input on `in` (a half-closed socket, a pipe with no writer
    // left) while it waits is the caller gone.
    Sent send_unsent(int in, int out, bool socket, double deadline);
    // True when poll() reports the descriptor hung up, in error or closed.
    static bool hung_up(int fd);

    // What write() has taken and the line has not: kept across calls, so
    // a write that returned would_block goes on where it stopped.
    std::string unsent_;
};
