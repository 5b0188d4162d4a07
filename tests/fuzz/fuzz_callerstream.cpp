// The door's output calls, decoded from the input, through the caller's
// encoder in each display mode. Once the bytes are taken the terminal's
// cursor is in place: a second take has nothing to send.
#include "kit/screen/caller_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

void run(ODDisplay display, const unsigned char *data, std::size_t size) {
    CallerEncoder enc;
    enc.set_display(display);
    enc.set_rows(size ? data[0] % 30 : 0);
    std::size_t i = 1;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0u; };
    while (i < size) {
        unsigned op = next();
        switch (op & 3) {
        case 0: {
            std::size_t n = std::min<std::size_t>(op >> 2, size - i);
            enc.text(
                std::string_view(reinterpret_cast<const char *>(data) + i, n));
            i += n;
            break;
        }
        case 1:
            enc.colour(static_cast<std::uint8_t>(next()));
            break;
        case 2: {
            int row = static_cast<int>(next() % 30);
            enc.cursor(row, static_cast<int>(next() % 90));
            break;
        }
        default:
            if (op & 4)
                enc.clear_screen();
            else
                enc.take();
        }
        const CallerScreen &s = enc.screen();
        if (s.cursor_known() &&
            (s.row() < 1 || s.row() > s.rows() || s.column() < 1 ||
             s.column() > CallerScreen::columns))
            std::abort();
    }
    enc.take();
    if (!enc.take().empty()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    // A few screens' worth of calls is plenty; longer inputs only repeat.
    size = std::min<std::size_t>(size, 1024);
    for (ODDisplay d : {ODDisplay::ansi, ODDisplay::avatar, ODDisplay::plain})
        run(d, data, size);
    return 0;
}
