#include "kit/telnet_filter.h"

#include <cstddef> // libtelnet.h uses size_t without including it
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

void TelnetFilter::on_event(telnet_t *, telnet_event_t *event, void *self) {
    auto *f = static_cast<TelnetFilter *>(self);
    switch (event->type) {
    case TELNET_EV_DATA:
        if (f->keys_) f->keys_->append(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_SEND:
        // Only output() sends; anything the parser would send while
        // reading is dropped.
        if (f->wire_) f->wire_->append(event->data.buffer, event->data.size);
        break;
    default: // commands, negotiations, subnegotiations, parse warnings
        break;
    }
}

void TelnetFilter::input(std::string_view wire, std::string &keys) {
    keys_ = &keys;
    telnet_recv(telnet_, wire.data(), wire.size());
    keys_ = nullptr;
}

void TelnetFilter::output(std::string_view text, std::string &wire) {
    wire_ = &wire;
    telnet_send(telnet_, text.data(), text.size());
    wire_ = nullptr;
}
