#include "kit/keys/caller_utf8.h"

#include "kit/base/cp437.h"

int CallerUtf8::start(std::uint8_t b) {
    low_ = 0x80;
    high_ = 0xBF;
    if (b < 0x80) return b;
    if (b >= 0xC2 && b <= 0xDF) {
        need_ = 1;
        code_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need_ = 2;
        code_ = b & 0x0F;
        if (b == 0xE0) low_ = 0xA0;
        if (b == 0xED) high_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need_ = 3;
        code_ = b & 0x07;
        if (b == 0xF0) low_ = 0x90;
        if (b == 0xF4) high_ = 0x8F;
    }
    // 80-C1 and F5-FF begin nothing: dropped.
    return -1;
}

int CallerUtf8::decode(std::uint8_t b) {
    if (need_ == 0) return start(b);
    if (b < low_ || b > high_) {
        // Broken: what came so far is dropped, and this byte begins anew.
        need_ = 0;
        return start(b);
    }
    low_ = 0x80;
    high_ = 0xBF;
    code_ = (code_ << 6) | (b & 0x3F);
    if (--need_ > 0) return -1;
    // Code points below 0x80 never get here: their forms are overlong.
    return unicode_to_cp437(code_);
}
