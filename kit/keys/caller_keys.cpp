/*
 * Turns the caller's bytes into door keys in two stages: UTF-8 first becomes CP437 if the terminal
 * sends it, then a state machine takes out the escape sequences. What is delivered goes through
 * key(), and the state is kept between calls, so a sequence split by the line still counts as one.
 */
#include "kit/keys/caller_keys.h"

namespace {

// A sequence this long is not a key (none of ours is); the rest of it is
// read as keys again.
constexpr int longest_sequence = 16;

char arrow(char final_byte) {
    switch (final_byte) {
    case 'A':
        return CallerKeys::up;
    case 'B':
        return CallerKeys::down;
    case 'C':
        return CallerKeys::right;
    case 'D':
        return CallerKeys::left;
    default:
        return 0;
    }
}

} // namespace

void CallerKeys::key(char c, std::string &keys) {
    // pass() comes first because it must see a NUL too, to pair it with the CR before it.
    if (enter_.pass(c) && c != '\0') keys += c;
}

void CallerKeys::ground(char c, std::string &keys) {
    if (c == '\x1b') {
        state_ = State::escape;
        sequence_length_ = 0;
    } else {
        key(c, keys);
    }
}

void CallerKeys::feed(std::string_view bytes, std::string &keys) {
    for (char raw : bytes) {
        char c = raw;
        if (utf8_) {
            int pc = decoder_.decode(static_cast<std::uint8_t>(raw));
            if (pc < 0) continue;
            c = static_cast<char>(pc);
        }
        auto b = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::ground:
            ground(c, keys);
            break;
        case State::escape:
            if (c == '[') {
                state_ = State::csi;
            } else if (c == 'O') {
                state_ = State::ss3;
            } else {
                state_ = State::ground;
                // That ESC was a key of its own, and c starts afresh: ESC ESC [ A gives Escape,
                // then up.
                key('\x1b', keys);
                ground(c, keys);
            }
            break;
        case State::ss3:
            state_ = State::ground;
            if (char a = arrow(c)) {
                key(a, keys);
            } else if (b < 0x20 || b > 0x7e) {
                ground(c, keys); // a key typed after ESC O, not a sequence
            }
            break;
        case State::csi:
            // Bytes from 0x20 to 0x3F are counted and dropped, but the 17th is read as a key, so a
            // sequence that never ends cannot swallow input for good.
            if (b >= 0x40 && b <= 0x7e) {
                state_ = State::ground;
                if (char a = arrow(c)) key(a, keys);
            } else if (b < 0x20 || b > 0x3f ||
                       ++sequence_length_ > longest_sequence) {
                // Not a sequence after all: the byte is a key again.
                state_ = State::ground;
                ground(c, keys);
            }
            break;
        }
    }
}

void CallerKeys::timeout(std::string &keys) {
    if (state_ == State::escape) key('\x1b', keys);
    state_ = State::ground;
}
