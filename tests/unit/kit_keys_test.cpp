// The two key pipelines on their own: the sysop's keyboard (hot keys,
// bracketed paste) and the remote caller's line (cursor keys, no hot keys),
// each with its own Enter.
#include "kit/keys/caller_keys.h"
#include "kit/keys/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The console's events as text: '#' for a hot key, '<' '>' for the two
// arrows (time +1 and -1), the door's keys as they are.
std::string console_keys(std::string_view bytes, std::size_t split = 0) {
    KeyDecoder d;
    std::vector<KeyEvent> ev;
    if (split) {
        d.feed(bytes.substr(0, split), ev);
        d.feed(bytes.substr(split), ev);
    } else {
        d.feed(bytes, ev);
    }
    d.timeout(ev);
    std::string got;
    for (const KeyEvent &e : ev)
        got += e.hot == HotKey::none        ? e.key
               : e.hot == HotKey::more_time ? '<'
               : e.hot == HotKey::less_time ? '>'
                                            : '#';
    return got;
}

std::string caller_keys(std::string_view bytes) {
    CallerKeys k;
    std::string keys;
    k.feed(bytes, keys);
    k.timeout(keys);
    return keys;
}

TEST(EnterKey, EachLineEndIsOneEnterPerSource) {
    struct {
        std::string bytes, keys;
    } cases[] = {
        {"a\rb", "a\rb"},
        {"a\nb", "a\rb"},
        {"a\r\nb", "a\rb"},
        {std::string("a\r\0b", 4), "a\rb"},
        {"\r\r\n\n", "\r\r\r"}, // CR, CR LF, then a lone LF
        {std::string("\0x", 2), "x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(caller_keys(c.bytes), c.keys) << "caller";
        EXPECT_EQ(console_keys(c.bytes), c.keys) << "console";
    }
}

TEST(EnterKey, SourcesKeepTheirOwnState) {
    // A CR from the caller and an LF from the sysop are two Enters.
    CallerKeys caller;
    KeyDecoder console;
    std::string keys;
    std::vector<KeyEvent> ev;
    caller.feed("\r", keys);
    console.feed("\n", ev);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(keys, "\r");
    EXPECT_EQ(ev[0].key, '\r');
    // Split over two reads, CR LF is still one.
    caller.feed("\n", keys);
    EXPECT_EQ(keys, "\r");
}

TEST(CallerKeys, CursorKeysBecomeWordStarKeysAndOtherSequencesVanish) {
    struct {
        const char *bytes, *keys;
    } cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", "\x05\x18\x04\x13"},
        {"\x1bOA\x1bOD", "\x05\x13"}, // application cursor mode
        {"\x1b[1;5A", "\x05"},        // with a modifier
        {"\x1b[15~x\x1bOP", "x"},     // F5 and F1
        {"\x1b[2;3R\x1b[?1;2c", ""},  // terminal reports
        {"\x1b]", "\x1b]"},           // ESC and a key: both keys
        {"\x1b\x1b[A", "\x1b\x05"},   // Escape, then Up
        {"\x1b[\r", "\r"},            // a broken sequence, then Enter
        {"\x1b"
         "d",
         "\x1b"
         "d"},                        // never Alt-D
        {"\x1bh\x1bl", "\x1bh\x1bl"}, // nor any other hot key
        {"\b\x7f", "\b\x7f"},         // Backspace either way
        {"\xe9\xff", "\xe9\xff"},     // CP437 bytes pass as they are
        {"\x1b", "\x1b"},             // a lone ESC, after the wait
    };
    for (const auto &c : cases)
        EXPECT_EQ(caller_keys(c.bytes), c.keys) << c.bytes + 1;
}

TEST(CallerKeys, ASequenceSplitAcrossReadsIsStillOneKey) {
    CallerKeys k;
    std::string keys;
    k.feed("\x1b", keys);
    EXPECT_TRUE(k.waiting());
    k.feed("[", keys);
    k.feed("A", keys);
    EXPECT_EQ(keys, "\x05");
    EXPECT_FALSE(k.waiting());
}

TEST(CallerKeys, AnEndlessSequenceGivesItsBytesBack) {
    std::string digits(40, '7');
    std::string keys = caller_keys("\x1b[" + digits);
    // What follows the longest sequence is typed again.
    EXPECT_FALSE(keys.empty());
    EXPECT_EQ(keys.find_first_not_of('7'), std::string::npos);
}

TEST(KeyDecoder, BracketedPasteIsTypedNeverHotKeys) {
    struct {
        std::string bytes, keys;
    } cases[] = {
        // ESC d inside a paste is the two keys; outside it is Alt-D.
        {"\x1b[200~hi\x1b"
         "d\r\x1b[201~",
         "hi\x1b"
         "d\r"},
        {"\x1b"
         "d",
         "#"},
        {"\x1b[200~\x1b[A\x1b[201~\x1b[A", "\x1b[A<"}, // Up pasted, then typed
        {"\x1b[200~\x1b[20x\x1b[201~", "\x1b[20x"},    // almost the end marker
        {"\x1b[200~\xc3\xa9\x1b[201~", "\x82"},        // UTF-8 still decoded
        {"\x1b[200~a\r\nb\x1b[201~", "a\rb"},
        {"\x1b[200~\x1b\x1b[201~h", "\x1bh"}, // ESC just before the end
    };
    for (const auto &c : cases) {
        EXPECT_EQ(console_keys(c.bytes), c.keys) << c.bytes.substr(1);
        // However the terminal's write is split, the same keys come.
        for (std::size_t at = 1; at < c.bytes.size(); ++at)
            EXPECT_EQ(console_keys(c.bytes, at), c.keys)
                << c.bytes.substr(1) << " split at " << at;
    }
}

TEST(KeyDecoder, APasteWaitsForItsEndLongerThanAnEscape) {
    KeyDecoder d;
    std::vector<KeyEvent> ev;
    d.feed("\x1b", ev);
    EXPECT_EQ(d.wait_ms(), KeyDecoder::escape_wait_ms);
    d.feed("[200~x\x1b[20", ev);
    // A paste's timeout is its quiet time, far longer than an escape's.
    EXPECT_TRUE(d.waiting());
    EXPECT_EQ(d.wait_ms(), KeyDecoder::paste_quiet_ms);
    EXPECT_GE(KeyDecoder::paste_quiet_ms, 10 * KeyDecoder::escape_wait_ms);
    d.feed("1~\x1bh", ev);
    EXPECT_FALSE(d.in_paste());
    EXPECT_FALSE(d.waiting());
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].key, 'x');
    EXPECT_EQ(ev[1].hot, HotKey::hang_up);
}

TEST(KeyDecoder, APasteWithNoEndIsOverWhenItsQuietTimeIsUp) {
    struct {
        const char *what;
        std::string before, keys; // keys: typed by the paste and the timeout
    } cases[] = {
        {"text", "\x1b[200~hi", "hi"},
        {"half an end marker is text", "\x1b[200~x\x1b[20", "x\x1b[20"},
        {"an ESC last", "\x1b[200~x\x1b", "x\x1b"},
        {"half a UTF-8 character is dropped", "\x1b[200~y\xc3", "y"},
    };
    for (const auto &c : cases) {
        KeyDecoder d;
        std::vector<KeyEvent> ev;
        d.feed(c.before, ev);
        d.timeout(ev);
        EXPECT_FALSE(d.in_paste()) << c.what;
        EXPECT_FALSE(d.waiting()) << c.what;
        std::string keys;
        for (const KeyEvent &e : ev)
            if (e.hot == HotKey::none) keys += e.key;
        EXPECT_EQ(keys, c.keys) << c.what;
        // The sysop's Alt-H is a hot key again.
        ev.clear();
        d.feed("\x1bh", ev);
        ASSERT_EQ(ev.size(), 1u) << c.what;
        EXPECT_EQ(ev[0].hot, HotKey::hang_up) << c.what;
    }
}

} // namespace
