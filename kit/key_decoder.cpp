/*
 * Decodes the terminal's bytes one at a time, keeping its place between calls so that a sequence
 * may be split across reads. feed() deals with an open escape sequence first, and only then reads
 * a byte as UTF-8 or a plain key. timeout() closes what is still open when no more bytes come.
 */
#include "kit/key_decoder.h"

#include "kit/cp437.h"

#include <cctype>

void KeyDecoder::finish_sequence(char final_byte, std::vector<KeyEvent> &out) {
    state_ = State::ground;
    // Any other cursor or function key means nothing to the door.
    if (HotKey hot = hot_key_for_arrow(final_byte); hot != HotKey::none)
        out.push_back({hot, 0});
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent> &out) {
    for (char ch : bytes) {
        auto b = static_cast<std::uint8_t>(ch);
        switch (state_) {
        case State::escape:
            if (b == '[') {
                state_ = State::csi;
            } else if (b == 'O') {
                state_ = State::ss3;
            } else if (b == 0x1b) {
                // The first ESC is delivered and the state stays, as the second may still open a
                // sequence.
                out.push_back({HotKey::none, '\x1b'});
            } else {
                state_ = State::ground;
                HotKey hot = hot_key_for_alt(ch);
                if (hot != HotKey::none) out.push_back({hot, 0});
            }
            continue;
        case State::csi:
            // Parameter bytes are passed over until a final byte comes, so ESC[1;5A counts as a
            // plain up arrow.
            if (b >= 0x40 && b <= 0x7e)
                finish_sequence(ch, out);
            else if (b < 0x20 || b > 0x3f)
                state_ = State::ground; // not a sequence after all
            continue;
        case State::ss3:
            finish_sequence(ch, out);
            continue;
        case State::ground:
            break;
        }
        if (utf8_left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
                code_point_ = (code_point_ << 6) | (b & 0x3F);
                if (--utf8_left_ == 0) {
                    int pc = unicode_to_cp437(code_point_);
                    if (pc >= 0)
                        out.push_back({HotKey::none, static_cast<char>(pc)});
                }
                continue;
            }
            utf8_left_ = 0; // broken sequence: drop it, read b afresh
        }
        if (b == 0x1b) {
            state_ = State::escape;
        } else if (b < 0x80) {
            out.push_back({HotKey::none, ch});
        } else if ((b & 0xE0) == 0xC0) {
            code_point_ = b & 0x1F;
            utf8_left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
            code_point_ = b & 0x0F;
            utf8_left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
            code_point_ = b & 0x07;
            utf8_left_ = 3;
        }
    }
}

// Only a lone ESC becomes a key; a cut-off longer sequence or character is dropped.
void KeyDecoder::timeout(std::vector<KeyEvent> &out) {
    if (state_ == State::escape) out.push_back({HotKey::none, '\x1b'});
    state_ = State::ground;
    utf8_left_ = 0;
}
