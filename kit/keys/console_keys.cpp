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

// A terminal that sends Alt as the eighth bit (xterm without
// metaSendsEscape) sends Alt-C as 0xE3, and Alt-Shift-C as 0xC3; under
// UTF-8 as U+00E3 and U+00C3. One of the hot keys' letters so sent is that
// hot key; the character it also is comes with it, for the chat, where it
// is text.
bool KeyDecoder::meta_key(char32_t code_point, std::vector<KeyEvent> &out) {
    if (code_point < 0xC0 || code_point > 0xFF) return false;
    HotKey hot = hot_key_for_alt(static_cast<char>(code_point & 0x7F));
    if (hot == HotKey::none) return false;
    int pc = unicode_to_cp437(code_point);
    out.push_back({hot, pc >= 0 ? static_cast<char>(pc) : '\0', true});
    return true;
}

// A UTF-8 first byte with nothing after it that continues it: the one
// byte a terminal in an 8-bit locale sends for an Alt key (else dropped).
void KeyDecoder::lone_lead_byte(std::vector<KeyEvent> &out) {
    if (lead_) meta_key(lead_, out);
    lead_ = 0;
    utf8_left_ = 0;
}

// A byte of typed or pasted text: ASCII as is, UTF-8 as its CP437 byte.
// Only typed text has meta keys in it: pasted text is all text.
void KeyDecoder::text_byte(std::uint8_t b, std::vector<KeyEvent> &out,
                           bool typed) {
    if (utf8_left_ > 0) {
        if ((b & 0xC0) == 0x80) {
            lead_ = 0;
            code_point_ = (code_point_ << 6) | (b & 0x3F);
            if (--utf8_left_ == 0) {
                if (typed && meta_key(code_point_, out)) return;
                int pc = unicode_to_cp437(code_point_);
                if (pc >= 0) key(static_cast<char>(pc), out);
            }
            return;
        }
        // A broken sequence is dropped, b read afresh; a first byte alone
        // was a meta key.
        if (typed)
            lone_lead_byte(out);
        else
            utf8_left_ = 0;
    }
    lead_ = 0;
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
    } else if (typed) {
        meta_key(b, out); // 0xF8 to 0xFF: no UTF-8 at all
    }
    if (typed && utf8_left_ > 0) lead_ = b;
}

// Inside a paste every byte is text until ESC[201~; the bytes of a
// would-be end that turns out not to be one are text too.
void KeyDecoder::paste_byte(std::uint8_t b, std::vector<KeyEvent> &out) {
    if (b == static_cast<std::uint8_t>(paste_end[paste_end_matched_])) {
        if (++paste_end_matched_ == paste_end_length) {
            paste_ = false;
            paste_end_matched_ = 0;
        }
        return;
    }
    for (int i = 0; i < paste_end_matched_; ++i)
        text_byte(static_cast<std::uint8_t>(paste_end[i]), out, false);
    paste_end_matched_ = 0;
    if (b == 0x1b)
        paste_end_matched_ = 1;
    else
        text_byte(b, out, false);
}

void KeyDecoder::finish_csi(char final_byte, std::vector<KeyEvent> &out) {
    state_ = State::ground;
    if (final_byte == '~' &&
        param_length_ == static_cast<int>(std::strlen(paste_start)) &&
        std::memcmp(params_, paste_start, 3) == 0) {
        paste_ = true;
        paste_end_matched_ = 0;
        utf8_left_ = 0;
        lead_ = 0;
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
            state_ = State::ground;
            if (HotKey hot = hot_key_for_arrow(ch); hot != HotKey::none)
                out.push_back({hot, 0});
            continue;
        case State::ground:
            break;
        }
        if (b == 0x1b) {
            lone_lead_byte(out);
            state_ = State::escape;
        } else {
            text_byte(b, out);
        }
    }
}

void KeyDecoder::timeout(std::vector<KeyEvent> &out) {
    if (paste_) {
        for (int i = 0; i < paste_end_matched_; ++i)
            text_byte(static_cast<std::uint8_t>(paste_end[i]), out, false);
        paste_ = false;
        paste_end_matched_ = 0;
    }
    if (state_ == State::escape) key('\x1b', out);
    state_ = State::ground;
    lone_lead_byte(out);
}
