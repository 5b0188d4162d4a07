// The door's output calls, decoded from the input, through the screen
// writer to the caller's encoder in each display mode, and for ANSI and plain
// text also to a UTF-8 terminal. Once the bytes are taken the terminal's cursor
// is in place: a second take has nothing to send. What a UTF-8 terminal is sent
// is UTF-8 throughout, codes and all, with no 0xFF for telnet to double.
#include "kit/screen/screen_writer.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

// Whole, shortest-form UTF-8 sequences only.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int more = b < 0x80                 ? 0
                   : b >= 0xC2 && b <= 0xDF ? 1
                   : b >= 0xE0 && b <= 0xEF ? 2
                                            : -1;
        if (more < 0 || s.size() - i <= static_cast<std::size_t>(more))
            return false;
        if (more == 2) {
            auto c = static_cast<unsigned char>(s[i + 1]);
            if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F))
                return false;
        }
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(
                     s[i + static_cast<std::size_t>(k)]) &
                 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

void run(ODDisplay display, ODCharset charset, const unsigned char *data,
         std::size_t size) {
    ScreenWriter w;
    w.start(display, size ? data[0] % 30 : 0);
    w.set_charset(charset);
    std::string sent;
    std::size_t i = 1;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0u; };
    while (i < size) {
        unsigned op = next();
        switch (op & 3) {
        case 0: {
            std::size_t n = std::min<std::size_t>(op >> 2, size - i);
            w.text(
                std::string_view(reinterpret_cast<const char *>(data) + i, n));
            i += n;
            break;
        }
        case 1:
            w.colour(static_cast<std::uint8_t>(next()));
            break;
        case 2: {
            int row = static_cast<int>(next() % 30);
            w.cursor(row, static_cast<int>(next() % 90));
            break;
        }
        default:
            if (op & 4)
                w.clear();
            else
                sent += w.drain_caller();
        }
        const CallerScreen &s = w.caller().screen();
        if (s.cursor_known() &&
            (s.row() < 1 || s.row() > s.rows() || s.column() < 1 ||
             s.column() > CallerScreen::columns))
            std::abort();
    }
    sent += w.drain_caller();
    if (!w.drain_caller().empty()) std::abort();
    if (w.caller().utf8() &&
        (!valid_utf8(sent) || sent.find('\xff') != std::string::npos))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    // A few screens' worth of calls is plenty; longer inputs only repeat.
    size = std::min<std::size_t>(size, 1024);
    for (ODDisplay d : {ODDisplay::ansi, ODDisplay::avatar, ODDisplay::plain})
        run(d, ODCharset::cp437, data, size);
    for (ODDisplay d : {ODDisplay::ansi, ODDisplay::plain})
        run(d, ODCharset::utf8, data, size);
    return 0;
}
