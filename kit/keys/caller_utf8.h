// A UTF-8 terminal's keys as the door's CP437: a character CP437 has becomes
// its byte; a character it lacks is dropped whole, never split into bytes;
// a broken sequence (a stray continuation byte, a lead byte cut short, an
// overlong form, a surrogate, a code past U+10FFFF) is dropped. The glyphs
// the PC shows for control codes (U+263A for 1, U+2302 for 127...) are
// dropped too: typed, they would be control keys, Backspace among them.
#pragma once

#include <cstdint>

class CallerUtf8 {
  public:
    // The CP437 byte the terminal's byte completes, or -1 when it completes
    // none. A sequence split across reads is completed by the next one.
    int decode(std::uint8_t byte);
    bool waiting() const { return need_ > 0; }

  private:
    int start(std::uint8_t byte);

    int need_ = 0; // continuation bytes still to come
    char32_t code_ = 0;
    // The range the next continuation byte must lie in (narrower after
    // E0, ED, F0 and F4, which rules out overlong forms, surrogates and
    // codes past U+10FFFF).
    std::uint8_t low_ = 0x80, high_ = 0xBF;
};
