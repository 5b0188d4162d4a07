// Door output with colour codes through the screen writer onto the door's
// screen model and its diff onto the sysop's terminal, drawn in two steps.
#include "kit/base/colour_words.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_writer.h"

#include <cstdlib>
#include <string_view>

namespace {
// As much as a few rows hold; the rest of a longer input is not drawn.
constexpr std::size_t most = 160;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    if (size > most) size = most;
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // The door's screen carries over from input to input, as it does over a
    // run; the console is resized each time to a terminal of one or two
    // rows of up to 80 columns (the diff works the same on every row), so
    // an input costs what it draws, not a whole 80x25 screen.
    static LocalConsole console;
    static ScreenWriter writer;
    const TextScreen &screen = writer.screen();
    int columns = size > 1 ? 1 + data[1] % 80 : 80;
    console.set_size(size ? 1 + data[0] % 2 : 25, columns);
    std::size_t half = size / 2;
    writer.colour(colour_from_words(bytes.substr(0, 40)));
    writer.text(bytes.substr(0, half));
    console.frame(screen, writer.take_bell());
    writer.text(bytes.substr(half));
    if (size && data[0] & 1)
        writer.cursor(data[0] % 30, static_cast<int>(size % 90));
    writer.drain_caller(); // the caller's side is the caller-stream target's
    console.frame(screen, writer.take_bell());
    // Drawn, the same screen needs nothing more.
    if (!console.frame(screen, false).empty()) std::abort();
    if (screen.cursor_row() < 1 || screen.cursor_row() > 23 ||
        screen.cursor_column() < 1 || screen.cursor_column() > 80)
        std::abort();
    return 0;
}
