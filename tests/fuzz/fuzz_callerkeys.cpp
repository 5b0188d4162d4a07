// The remote caller's bytes as the kit reads them from a telnet socket:
// through the telnet filter (for inputs whose first byte is odd), then the
// caller's key pipeline (cursor keys, dropped sequences, Enter forms), read
// as UTF-8 for inputs whose first byte has bit 1 set. The same bytes split
// anywhere across two reads give the same keys; as UTF-8, bytes that are
// all ASCII give the keys they give as CP437, and every key of 128 and up
// stands for a whole sequence of two bytes or more. (Not so
// through the telnet filter: libtelnet drops the rest of a read after a
// malformed command, so there only the keys' own properties are checked.)
#include "kit/keys/caller_keys.h"
#include "kit/line/telnet_filter.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Room for several keys, sequences and a paste's markers (the longest
// sequence the pipelines look at is under 20 bytes); the rest of a longer
// input is not looked at. Longer inputs reach no more of the code and only
// slow the run down.
constexpr std::size_t most = 64;

// Kept from input to input: their memory is reused, not allocated anew.
std::string wire_keys, keys;

void read_line(std::string_view bytes, std::size_t at, bool telnet, bool utf8,
               std::string &out) {
    TelnetFilter filter;
    CallerKeys pipeline;
    pipeline.set_utf8(utf8);
    out.clear();
    for (std::string_view part : {bytes.substr(0, at), bytes.substr(at)}) {
        if (telnet) {
            wire_keys.clear();
            filter.input(part, wire_keys);
            part = wire_keys;
        }
        pipeline.feed(part, out);
    }
    pipeline.timeout(out);
    if (pipeline.waiting()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    if (size > most) size = most;
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    bool telnet = size && (data[0] & 1);
    bool utf8 = size && (data[0] & 2);
    static std::string whole, split, cp437;
    read_line(bytes, size, telnet, utf8, whole);
    read_line(bytes, size ? data[0] % (size + 1) : 0, telnet, utf8, split);
    if ((!telnet && whole != split) || whole.size() > size ||
        split.size() > size)
        std::abort();
    if (utf8) {
        std::size_t high_in = 0, high_keys = 0;
        for (unsigned char c : bytes)
            high_in += c >= 0x80;
        for (unsigned char c : whole)
            high_keys += c >= 0x80;
        if (2 * high_keys > high_in) std::abort();
        if (high_in == 0) {
            read_line(bytes, size, telnet, false, cp437);
            if (cp437 != whole) std::abort();
        }
    }
    // Never a NUL: od_get_key would read it as "no key".
    if (whole.find('\0') != std::string::npos ||
        split.find('\0') != std::string::npos)
        std::abort();
    return 0;
}
