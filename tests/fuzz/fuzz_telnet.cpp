// What a telnet caller sends, through the socket line's filter: the keys
// do not depend on how the socket split the bytes, and none are made up;
// the door's text goes out with each 0xFF doubled and nothing else changed.
#include "kit/line/telnet_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The kit reads the caller's line 256 bytes at a time; longer inputs only
// repeat what the split below already covers.
constexpr std::size_t most = 256;
char split_keys[most], whole_keys[most];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    if (size > most) return 0;
    std::string_view bytes(reinterpret_cast<const char *>(data), size);

    // In two reads, split where the first byte says, and in one.
    std::size_t split = size ? data[0] % (size + 1) : 0;
    TelnetFilter two, one;
    std::size_t got = two.input(bytes.substr(0, split), split_keys, split);
    got += two.input(bytes.substr(split), split_keys + got, size - split);
    std::size_t whole = one.input(bytes, whole_keys, size);
    // Compression (a client never turns it on) drops what does not inflate
    // from the read it is in, so there the split matters.
    bool compressed = size && memmem(data, size, "\xfa\x56", 2);
    if (!compressed &&
        (got != whole || std::memcmp(split_keys, whole_keys, got) != 0))
        std::abort();
    // Without an IAC there is nothing to take out.
    if (size && !std::memchr(data, 0xff, size) &&
        (whole != size || std::memcmp(whole_keys, data, size) != 0))
        std::abort();

    // Put after a subnegotiation longer than the parser holds (the input's
    // own bytes, 0xFF left out, as its data), the same keys come: none of
    // the subnegotiation is typed. Only for inputs that start with "@", as it
    // is long.
    if (size && data[0] == '@' && !compressed) {
        static std::string fill, sb, sb_keys;
        fill.assign(bytes);
        std::replace(fill.begin(), fill.end(), '\xff', 'x');
        sb.assign("\xff\xfa\x18");
        while (sb.size() < 16384 + 64)
            sb += fill;
        sb += "\xff\xf0";
        sb += bytes;
        TelnetFilter after_sb;
        sb_keys.clear();
        after_sb.input(sb, sb_keys);
        if (sb_keys != std::string_view(whole_keys, whole)) std::abort();
    }

    static std::string wire; // keeps its room from input to input
    wire.clear();
    one.output(bytes, wire);
    std::size_t at = 0;
    for (unsigned char c : bytes) {
        if (at >= wire.size() || wire[at++] != static_cast<char>(c) ||
            (c == 0xff && (at >= wire.size() || wire[at++] != '\xff')))
            std::abort();
    }
    if (at != wire.size()) std::abort();
    return 0;
}
