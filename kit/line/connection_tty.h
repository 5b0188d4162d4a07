// A caller on a terminal or a pair of pipes: standard input and output as
// most Linux boards run a native door (a pseudo-terminal, or pipes), or a
// terminal descriptor the board handed over. A terminal is put in raw mode
// for the door's run and given back as it was.
#pragma once

#include "kit/base/terminal_settings.h"
#include "kit/line/connection.h"

#include <memory>
#include <string>

class StreamConnection : public Connection {
  public:
    // Reads from `in` and writes to `out` (one descriptor for a terminal
    // handed over). Null, with the reason in `error`, when either cannot
    // be used. A terminal put in raw mode is given back by a crash too (the
    // terminal-settings guard's crash restore).
    static std::unique_ptr<StreamConnection> open(int in, int out,
                                                  std::string &error);
    ~StreamConnection() override;

    int fd() const override { return in_.fd; }
    int output_fd() const override { return out_.fd >= 0 ? out_.fd : in_.fd; }
    long read(char *buf, std::size_t size) override;
    Sent write(std::string_view bytes) override;
    bool carrier() override;
    void close(bool hang_up) override;

    bool terminal() const { return raw_.fd() >= 0; }

  private:
    // Our own non-blocking copy of a descriptor the board passed in.
    struct Copy {
        int fd = -1;
        int shared_flags = -1; // to put back when O_NONBLOCK had to be set
                               // on the board's own file description
    };
    static bool copy_of(int fd, int access, Copy &copy);
    static void release(Copy &copy);

    Copy in_, out_;
    TerminalSettings raw_; // the terminal put in raw mode, if any
    bool closed_ = false;
};
