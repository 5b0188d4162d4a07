/*
 * Decodes the sysop's bytes into door keys and hot keys, with a bracketed paste as a mode of its
 * own. feed() gives a byte to paste_byte() while a paste is open, otherwise to the escape states,
 * and to text_byte() when no sequence claims it. Typed and pasted text meet in key(), which folds
 * Enter pairs. The owner must call timeout() when input goes quiet, or a lone ESC or an unended
 * paste stays open.
 */
#include "kit/keys/console_keys.h"

#include "kit/base/cp437.h"

#include <cstring>

namespace {
// Only the parameter of ESC[200~, as params_ collects it.
constexpr char paste_start[] = "200";
constexpr char paste_end[] = "\x1b[201~";
// sizeof counts the closing NUL: 7 - 1 = 6 bytes.
constexpr int paste_end_length = sizeof paste_end - 1;
} // namespace

void KeyDecoder::key(char c, std::vector<KeyEvent> &out) {
    // NUL is no key: od_get_key(FALSE) gives 0 for "nothing waiting".
    if (enter_.pass(c) && c != '\0') out.push_back({HotKey::none, c});
}

// A byte of typed or pasted text: ASCII as is, UTF-8 as its CP437 byte.
void KeyDecoder::text_byte(std::uint8_t b, std::vector<KeyEvent> &out) {
    // E2 94 80 builds up as 2, then 0x94, then 0x2500, and only the finished code point is looked
    // up.
    if (utf8_left_ > 0) {
        if ((b & 0xC0) == 0x80) {
            code_point_ = (code_point_ << 6) | (b & 0x3F);
            if (--utf8_left_ == 0) {
                int pc = unicode_to_cp437(code_point_);
                if (pc >= 0) key(static_cast<char>(pc), out);
            }
            return;
        }
        utf8_left_ = 0; // broken sequence: drop it, read b afresh
    }
    // A stray continuation byte, or one from 0xF8 up, matches no branch and is dropped.
    if (b < 0x80) {
        key(static_cast<char>(b), out);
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

// Inside a paste every byte is text until ESC[201~; the bytes of a
// would-be end that turns out not to be one are text too.
void KeyDecoder::paste_byte(std::uint8_t b, std::vector<KeyEvent> &out) {
    // Bytes that match the marker are held back until it is complete or broken off.
    if (b == static_cast<std::uint8_t>(paste_end[paste_end_matched_])) {
        if (++paste_end_matched_ == paste_end_length) {
            paste_ = false;
            paste_end_matched_ = 0;
        }
        return;
    }
    // The held bytes go out before b, to keep their order. ESC occurs only at the marker's start,
    // so b need only be compared with that: ESC [ 2 ESC delivers three bytes and holds the fourth.
    for (int i = 0; i < paste_end_matched_; ++i)
        text_byte(static_cast<std::uint8_t>(paste_end[i]), out);
    paste_end_matched_ = 0;
    if (b == 0x1b)
        paste_end_matched_ = 1;
    else
        text_byte(b, out);
}

void KeyDecoder::finish_csi(char final_byte, std::vector<KeyEvent> &out) {
    state_ = State::ground;
    // The length must be compared as well: params_ is not cleared between sequences, and ESC[2004~
    // begins with the same digits.
    if (final_byte == '~' &&
        param_length_ == static_cast<int>(std::strlen(paste_start)) &&
        std::memcmp(params_, paste_start, 3) == 0) {
        paste_ = true;
        paste_end_matched_ = 0;
        utf8_left_ = 0;
        return;
    }
    // Any other cursor or function key means nothing to the door.
    if (HotKey hot = hot_key_for_arrow(final_byte); hot != HotKey::none)
        out.push_back({hot, 0});
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent> &out) {
    for (char ch : bytes) {
        auto b = static_cast<std::uint8_t>(ch);
        if (paste_) {
            paste_byte(b, out);
            continue;
        }
        switch (state_) {
        case State::escape:
            if (b == '[') {
                state_ = State::csi;
                param_length_ = 0;
            } else if (b == 'O') {
                state_ = State::ss3;
            } else if (b == 0x1b) {
                key('\x1b', out);
            } else {
                state_ = State::ground;
                HotKey hot = hot_key_for_alt(ch);
                if (hot != HotKey::none) out.push_back({hot, 0});
            }
            continue;
        case State::csi:
            if (b >= 0x30 && b <= 0x3f) {
                // Bytes beyond the eighth are counted but not stored, so an overlong parameter
                // neither overruns params_ nor passes for a paste start.
                if (param_length_ < static_cast<int>(sizeof params_))
                    params_[param_length_] = ch;
                ++param_length_;
                continue;
            }
            if (b >= 0x20 && b <= 0x2f) continue; // intermediate bytes
            if (b >= 0x40 && b <= 0x7e) {
                finish_csi(ch, out);
                continue;
            }
            state_ = State::ground; // not a sequence after all
            continue;
        case State::ss3:
            // One byte after ESC O ends the sequence, whatever it is.
            state_ = State::ground;
            if (HotKey hot = hot_key_for_arrow(ch); hot != HotKey::none)
                out.push_back({hot, 0});
            continue;
        case State::ground:
            break;
        }
        if (b == 0x1b) {
            // An ESC cuts a half-read character short, so its remains cannot join with text after
            // the sequence.
            utf8_left_ = 0;
            state_ = State::escape;
        } else {
            text_byte(b, out);
        }
    }
}

void KeyDecoder::timeout(std::vector<KeyEvent> &out) {
    if (paste_) {
        // Without this, an ESC that was the last byte of a paste would be lost.
        for (int i = 0; i < paste_end_matched_; ++i)
            text_byte(static_cast<std::uint8_t>(paste_end[i]), out);
        paste_ = false;
        paste_end_matched_ = 0;
    }
    // state_ stays at ground throughout a paste, so this never adds a key after one.
    if (state_ == State::escape) key('\x1b', out);
    state_ = State::ground;
    utf8_left_ = 0;
}
