// The telnet filter between the caller's socket and the door: what the
// caller sends comes out as keys only, what the door sends goes out with
// 0xFF escaped.
#include "kit/line/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct Case {
    const char *what;
    std::string wire;
    std::string keys;
};

const Case input_cases[] = {
    {"plain text", "menu 3\r", "menu 3\r"},
    {"IAC IAC is one 0xFF",
     "a\xff\xff"
     "b",
     "a\xff"
     "b"},
    {"negotiations vanish", "\xff\xfd\x01x\xff\xfb\x03y\xff\xfe\x22z", "xyz"},
    {"window size with a doubled 255 inside",
     "\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0q"s, "q"},
    {"terminal type", "\xff\xfa\x18\x00xterm\xff\xf0k"s, "k"},
    {"other commands",
     "\xff\xf1"
     "a\xff\xf6"
     "b\xff\xf9"
     "c",
     "abc"},
    {"CR NUL and CR LF stay for the key reader", "a\r\0b\r\n"s, "a\r\0b\r\n"s},
};

std::string filtered(std::initializer_list<std::string> reads) {
    TelnetFilter f;
    std::string keys;
    for (const std::string &r : reads) {
        std::string got(r.size(), '?');
        got.resize(f.input(r, got.data(), got.size()));
        keys += got;
    }
    return keys;
}

TEST(TelnetFilter, InputKeepsOnlyTheCallersData) {
    for (const Case &c : input_cases)
        EXPECT_EQ(filtered({c.wire}), c.keys) << c.what;
}

TEST(TelnetFilter, CommandsSplitAcrossReadsAreCompleted) {
    for (const Case &c : input_cases)
        for (std::size_t at = 1; at < c.wire.size(); ++at)
            EXPECT_EQ(filtered({c.wire.substr(0, at), c.wire.substr(at)}),
                      c.keys)
                << c.what << ", split after byte " << at;
}

TEST(TelnetFilter, OutputDoublesEveryFF) {
    struct {
        const char *what;
        std::string text, wire;
    } cases[] = {
        {"text", "who's on", "who's on"},
        {"a lone 0xFF", "p\xffq", "p\xff\xffq"},
        {"two in a row", "\xff\xff", "\xff\xff\xff\xff"},
        {"line ends untouched", "\n\r\r\n", "\n\r\r\n"},
    };
    TelnetFilter f;
    for (const auto &c : cases) {
        std::string wire;
        f.output(c.text, wire);
        EXPECT_EQ(wire, c.wire) << c.what;
    }
}

} // namespace
