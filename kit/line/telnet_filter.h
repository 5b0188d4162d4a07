// Telnet on the caller's socket, for a door whose host has negotiated the
// session already: commands and subnegotiations are taken out of what the
// caller sends, and 0xFF bytes the door sends are doubled. Nothing is ever
// answered: a refusal sent now would undo the host's settings (a WONT ECHO
// makes the caller's terminal echo every key a second time).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

class TelnetFilter {
  public:
    TelnetFilter();
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter &) = delete;
    TelnetFilter &operator=(const TelnetFilter &) = delete;

    // The caller's data bytes in `wire`, put in `keys` (room for `room`
    // bytes; as many as `wire` holds is always enough), and their count.
    // IAC IAC is one 0xFF byte; CR NUL and CR LF pass as they came (the
    // key reader makes each one Enter). A command split across reads is
    // completed by the next one. A subnegotiation of any length is taken
    // out whole.
    std::size_t input(std::string_view wire, char *keys, std::size_t room);
    // The same, appended to `keys`.
    void input(std::string_view wire, std::string &keys);
    // Appends `text` to `wire` with every 0xFF doubled.
    void output(std::string_view text, std::string &wire);

  private:
    static void on_event(telnet_t *telnet, telnet_event_t *event, void *self);
    void keep(const char *data, std::size_t size);

    telnet_t *telnet_ = nullptr;
    char *keys_ = nullptr; // where input() puts data
    std::size_t room_ = 0, got_ = 0;
    bool rest_of_long_sb_ = false; // inside a subnegotiation too long to hold
};
