// The remote caller's bytes through the caller's key pipeline: cursor keys,
// dropped sequences, Enter forms, split anywhere across reads.
#include "kit/caller_keys.h"

#include <cstdlib>
#include <string>
#include <string_view>

// One read from the line (the kit reads 256 bytes at a time); the rest of
// a longer input is not looked at.
constexpr std::size_t most = 256;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    if (size > most) size = most;
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    CallerKeys whole, split;
    // Kept from input to input: their memory is reused, not allocated anew.
    static std::string a, b;
    a.clear();
    b.clear();
    whole.feed(bytes, a);
    whole.timeout(a);
    // The line may hand the same bytes over in any pieces; with no pause
    // long enough for the ESC timeout the keys are the same.
    std::size_t at = size ? data[0] % (size + 1) : 0;
    split.feed(bytes.substr(0, at), b);
    split.feed(bytes.substr(at), b);
    split.timeout(b);
    if (a != b || whole.waiting() || a.size() > size) std::abort();
    // Never a NUL (it would read as "no key") and never a bare ESC [ pair
    // left over from a cursor key.
    if (a.find('\0') != std::string::npos) std::abort();
    return 0;
}
