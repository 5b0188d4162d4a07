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

// A subnegotiation's data, of n bytes of fill, with its IAC SB and option.
std::string long_sb(std::size_t n, std::string fill = "Q") {
    std::string sb = "\xff\xfa\x18"s;
    while (sb.size() < n + 3)
        sb += fill;
    sb.resize(n + 3);
    return sb;
}

TEST(TelnetFilter, ASubnegotiationOfAnyLengthIsNoKeys) {
    const Case cases[] = {
        {"as long as the parser holds", long_sb(16384) + "\xff\xf0ok", "ok"},
        {"two bytes longer", long_sb(16386) + "\xff\xf0ok", "ok"},
        {"far longer, with quits and Enters",
         long_sb(40000, "Q\r") + "\xff\xf0ok", "ok"},
        {"doubled 255s past the limit",
         long_sb(16380) + "\xff\xffQ\xff\xffQ\xff\xff\xff\xf0ok", "ok"},
        {"ended by another command", long_sb(20000) + "\xff\xfb\x01ok", "ok"},
        // A malformed terminal type is warned about after its end: the
        // keys after it are the caller's.
        {"a malformed short one", "\xff\xfa\x18\xff\xf0ok"s, "ok"},
        {"a short one after it",
         long_sb(20000) + "\xff\xf0"
                          "a\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"
                          "b"s,
         "ab"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(filtered({c.wire}), c.keys) << c.what;
        // In the kit's own reads of 256 bytes.
        TelnetFilter f;
        std::string keys;
        for (std::size_t at = 0; at < c.wire.size(); at += 256)
            f.input(std::string_view(c.wire).substr(at, 256), keys);
        EXPECT_EQ(keys, c.keys) << c.what << ", read 256 bytes at a time";
    }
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
