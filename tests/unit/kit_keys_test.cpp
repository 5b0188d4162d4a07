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

// Alt as a meta character, as xterm sends it by default: the eighth bit
// set on the letter, as one byte (8-bit locale) or as that character in
// UTF-8. A hot key's letter so sent is the hot key, with its character
// beside it for the chat; any other such letter is a letter, and in a
// paste every one is text.
TEST(KeyDecoder, MetaCharactersAreTheAltKeys) {
    struct Event {
        HotKey hot;
        char key;
        bool meta;
    };
    struct {
        const char *what;
        std::string bytes;
        std::vector<Event> events;
    } cases[] = {
        {"Alt-C in UTF-8 (ã, no CP437)", "\xc3\xa3", {{HotKey::chat, 0, true}}},
        {"Alt-H in UTF-8 (è)", "\xc3\xa8", {{HotKey::hang_up, '\x8a', true}}},
        {"Alt-Shift-H in UTF-8 (È)", "\xc3\x88", {{HotKey::hang_up, 0, true}}},
        {"Alt-D in UTF-8 (ä)",
         "\xc3\xa4",
         {{HotKey::drop_to_bbs, '\x84', true}}},
        {"Alt-L in 8 bits", "\xec", {{HotKey::lock_out, '\x8d', true}}},
        {"Alt-J in 8 bits, then x",
         "\xeax",
         {{HotKey::shell, '\x88', true}, {HotKey::none, 'x', false}}},
        {"Alt-C in 8 bits, then Up",
         "\xe3\x1b[A",
         {{HotKey::chat, 0, true}, {HotKey::more_time, 0, false}}},
        {"Alt-C, Alt-H in 8 bits",
         "\xe3\xe8",
         {{HotKey::chat, 0, true}, {HotKey::hang_up, '\x8a', true}}},
        {"é is no hot key's letter",
         "\xc3\xa9",
         {{HotKey::none, '\x82', false}}},
        {"Alt-I in 8 bits is no hot key", "\xe9", {}},
        {"ESC h is still Alt-H", "\x1bh", {{HotKey::hang_up, 0, false}}},
        {"ä pasted is text",
         "\x1b[200~\xc3\xa4\x1b[201~",
         {{HotKey::none, '\x84', false}}},
        {"8-bit e3 pasted is dropped",
         "\x1b[200~\xe3x\x1b[201~",
         {{HotKey::none, 'x', false}}},
    };
    for (const auto &c : cases) {
        // However the terminal's write is split, the same events come.
        for (std::size_t at = 0; at < c.bytes.size(); ++at) {
            SCOPED_TRACE(std::string(c.what) + " split at " +
                         std::to_string(at));
            KeyDecoder d;
            std::vector<KeyEvent> ev;
            d.feed(std::string_view(c.bytes).substr(0, at), ev);
            d.feed(std::string_view(c.bytes).substr(at), ev);
            d.timeout(ev);
            ASSERT_EQ(ev.size(), c.events.size());
            for (std::size_t i = 0; i < ev.size(); ++i) {
                EXPECT_EQ(ev[i].hot, c.events[i].hot) << i;
                EXPECT_EQ(ev[i].key, c.events[i].key) << i;
                EXPECT_EQ(ev[i].meta, c.events[i].meta) << i;
            }
        }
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
