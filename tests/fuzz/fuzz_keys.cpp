// Bytes from the sysop's terminal through the key decoder, and door output
// with colour codes through the screen model and the console's diff.
#include "kit/colour_words.h"
#include "kit/key_decoder.h"
#include "kit/local_console.h"
#include "kit/text_screen.h"

#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);

    KeyDecoder decoder;
    std::vector<KeyEvent> events;
    std::size_t half = size / 2;
    decoder.feed(bytes.substr(0, half), events);
    decoder.feed(bytes.substr(half), events);
    decoder.timeout(events);
    if (decoder.waiting() || events.size() > size) std::abort();

    static LocalConsole console;
    static TextScreen screen;
    screen.set_attr(colour_from_words(bytes.substr(0, 40)));
    screen.put(bytes);
    if (data && size && data[0] & 1)
        screen.move_to(data[0] % 30, static_cast<int>(size % 90));
    console.frame(screen, screen.take_bell());
    // Drawn once, the same screen needs nothing more.
    if (!console.frame(screen, false).empty()) std::abort();
    if (screen.cursor_row() < 1 || screen.cursor_row() > 23 ||
        screen.cursor_column() < 1 || screen.cursor_column() > 80)
        std::abort();
    return 0;
}
