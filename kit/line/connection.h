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
    would_block, // the line is full: the rest waits in it
    gone,        // the caller is gone (hung up, reset, input ended)
};

class Connection {
  public:
    virtual ~Connection() = default;
    // Descriptor to wait on for input and hang-up.
    virtual int fd() const = 0;
    // Descriptor the caller's bytes go out on, when it is not fd(): the
    // door's wait watches it too, so a reader that goes away is noticed at
    // once.
    virtual int output_fd() const { return fd(); }
    // Bytes from the caller: the count, 0 when nothing was waiting, -1 when
    // the carrier is gone.
    virtual long read(char *buf, std::size_t size) = 0;
    // Takes `bytes` after those still unsent and sends what the line takes
    // now, without waiting. Whoever writes waits for room (the descriptors
    // below, with ready()) and decides what a line that takes nothing
    // means: it asks again, or gives the rest up.
    virtual Sent write(std::string_view bytes) = 0;
    // While bytes wait: room shows as POLLOUT on output_fd(), and the end of
    // the caller's input (a half-closed socket, a pipe with no writer left)
    // as POLLRDHUP on fd(), which is the caller gone too.
    // What the door's wait saw on output_fd() and, when it is another one,
    // on fd(): sends more, or finds the caller gone.
    Sent ready(short out_revents, short in_revents);
    // Bytes taken by write() and not yet out on the line.
    std::size_t unsent() const { return unsent_.size(); }
    // Gives the unsent bytes up (the door is leaving, or its time is up).
    void drop_unsent() { unsent_.clear(); }
    // True while the caller is still there, as far as the line itself can
    // tell (a hang-up reported on its descriptors is told with lost()).
    virtual bool carrier() = 0;
    // The caller is gone (the line's descriptor reported a hang-up): reads
    // and writes fail from now on.
    void lost();
    // Seconds between carrier checks the line needs beyond the hang-up
    // its descriptors report (a serial port's DCD line), or 0.
    virtual double carrier_poll_interval() const { return 0; }
    // Lets go of the line; drops it only when hang_up is true.
    virtual void close(bool hang_up) = 0;

  protected:
    // Sends what a non-blocking descriptor takes now of the unsent bytes
    // (send() on a socket).
    Sent send_unsent(int out, bool socket);

    // What write() has taken and the line has not: kept across calls, so
    // a write that returned would_block goes on where it stopped.
    std::string unsent_;
    bool gone_ = false;
};
