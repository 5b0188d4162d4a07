// Bytes from the sysop's terminal through the console's key decoder: hot
// keys, escape sequences, bracketed paste, UTF-8, split anywhere across
// reads.
#include "kit/keys/console_keys.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Room for several keys, sequences and a paste's markers (the longest
// sequence the pipelines look at is under 20 bytes); the rest of a longer
// input is not looked at. Longer inputs reach no more of the code and only
// slow the run down.
constexpr std::size_t most = 64;

// Kept from input to input: their memory is reused, not allocated anew.
std::vector<KeyEvent> whole, split;

void decode(std::string_view bytes, std::size_t at,
            std::vector<KeyEvent> &events) {
    KeyDecoder decoder;
    events.clear();
    decoder.feed(bytes.substr(0, at), events);
    decoder.feed(bytes.substr(at), events);
    decoder.timeout(events);
    if (decoder.waiting()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    if (size > most) size = most;
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    decode(bytes, size, whole);
    if (whole.size() > size) std::abort();
    for (const KeyEvent &e : whole)
        if (e.hot == HotKey::none && e.key == '\0') std::abort();
    // However the terminal's write was split, the same keys come.
    decode(bytes, size ? data[0] % size : 0, split);
    if (split.size() != whole.size()) std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (split[i].hot != whole[i].hot || split[i].key != whole[i].key)
            std::abort();
    return 0;
}
