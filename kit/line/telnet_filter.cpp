#include "kit/line/telnet_filter.h"

#include <cstddef> // libtelnet.h uses size_t without including it
#include <cstring>
#include <libtelnet.h>
#include <new>

namespace {

// No option is ours to accept or refuse.
const telnet_telopt_t no_options[] = {{-1, 0, 0}};

} // namespace

TelnetFilter::TelnetFilter() {
    // Proxy mode parses without negotiating: no reply is ever generated.
    telnet_ = telnet_init(no_options, on_event, TELNET_FLAG_PROXY, this);
    if (!telnet_) throw std::bad_alloc();
}

TelnetFilter::~TelnetFilter() {
    telnet_free(telnet_);
}

// Only data is kept. Anything the parser would send while reading
// (proxy mode sends nothing) is dropped with the commands.
//
// The parser holds at most 16 KB of a subnegotiation; past that it warns
// and reads the rest as data. None of that is the caller's typing: it is
// dropped up to the IAC SE that ends it, or up to any other command, which
// ends a subnegotiation as the parser reads one.
void TelnetFilter::on_event(telnet_t *, telnet_event_t *event, void *self) {
    auto *filter = static_cast<TelnetFilter *>(self);
    switch (event->type) {
    case TELNET_EV_DATA:
        if (!filter->rest_of_long_sb_)
            filter->keep(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_WARNING:
        // Told by its message: libtelnet 0.21 leaves the error code unset,
        // and its other warnings (a malformed terminal type, say) come
        // after a subnegotiation has ended.
        if (event->error.msg &&
            std::strstr(event->error.msg, "buffer size limit"))
            filter->rest_of_long_sb_ = true;
        break;
    case TELNET_EV_ERROR:
    case TELNET_EV_SEND:
        break;
    default:
        filter->rest_of_long_sb_ = false;
        break;
    }
}

// The caller's data out of the telnet stream, kept where input() put it.
// Only a client that turns compression on, which no telnet client does
// towards a server, can send more data than bytes; what does not fit is
// its loss.
void TelnetFilter::keep(const char *data, std::size_t size) {
    std::size_t n = room_ - got_;
    if (size < n) n = size;
    std::memcpy(keys_ + got_, data, n);
    got_ += n;
}

std::size_t TelnetFilter::input(std::string_view wire, char *keys,
                                std::size_t room) {
    keys_ = keys;
    room_ = room;
    got_ = 0;
    telnet_recv(telnet_, wire.data(), wire.size());
    keys_ = nullptr;
    room_ = 0;
    return got_;
}

void TelnetFilter::input(std::string_view wire, std::string &keys) {
    std::size_t at = keys.size();
    keys.resize(at + wire.size());
    keys.resize(at + input(wire, keys.data() + at, wire.size()));
}

void TelnetFilter::output(std::string_view text, std::string &wire) {
    std::size_t at = wire.size();
    wire.resize(at + 2 * text.size());
    char *w = wire.data() + at;
    for (char c : text) {
        *w++ = c;
        if (c == '\xff') *w++ = c;
    }
    wire.resize(static_cast<std::size_t>(w - wire.data()));
}
