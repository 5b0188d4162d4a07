// Turns the bytes the sysop's terminal sends into keys for the door and
// hot keys for the kit: UTF-8 becomes CP437, escape sequences (arrows,
// function keys, Alt+letter) never reach the door as stray letters, Alt
// sent as a meta character (xterm's default: Alt-C is "ã", c3 a3 in UTF-8
// or the one byte e3) is the Alt key too, and a
// bracketed paste (ESC[200~ ... ESC[201~) is typed as keys, never read as
// Alt keys or hot keys. A paste whose end marker never comes (a terminal
// that lost it) ends after a quiet second, so the sysop's keys are hot
// keys again.
#pragma once

#include "kit/keys/enter_key.h"
#include "kit/keys/hot_keys.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct KeyEvent {
    HotKey hot = HotKey::none;
    char key = 0; // the door's key when hot is none
    // The hot key came as a meta character: `key` is that character in
    // CP437 (0 when CP437 has none), for whoever takes it as text.
    bool meta = false;
};

class KeyDecoder {
  public:
    // How long a lone ESC waits for the rest of an escape sequence, and how
    // long a paste may be quiet before it counts as ended.
    static constexpr int escape_wait_ms = 50;
    static constexpr int paste_quiet_ms = 1000;

    void feed(std::string_view bytes, std::vector<KeyEvent> &out);
    // No more came within wait_ms(): a lone ESC is the Escape key, and a
    // paste is over (a half-read end marker in it was text).
    void timeout(std::vector<KeyEvent> &out);
    // A sequence or a paste is open and timeout() is due if no more comes
    // within wait_ms() (for a paste, counted from its last byte).
    bool waiting() const {
        return paste_ || state_ != State::ground || utf8_left_ > 0;
    }
    int wait_ms() const { return paste_ ? paste_quiet_ms : escape_wait_ms; }
    bool in_paste() const { return paste_; }

  private:
    enum class State { ground, escape, csi, ss3 };
    void text_byte(std::uint8_t b, std::vector<KeyEvent> &out,
                   bool typed = true);
    bool meta_key(char32_t code_point, std::vector<KeyEvent> &out);
    void lone_lead_byte(std::vector<KeyEvent> &out);
    void paste_byte(std::uint8_t b, std::vector<KeyEvent> &out);
    void finish_csi(char final_byte, std::vector<KeyEvent> &out);
    void key(char c, std::vector<KeyEvent> &out);

    State state_ = State::ground;
    char params_[8] = {};
    int param_length_ = 0; // past sizeof params_: too long to be ours
    bool paste_ = false;
    int paste_end_matched_ = 0; // bytes of ESC[201~ seen so far
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
    // The first byte of the UTF-8 sequence being read while nothing has
    // followed it yet (0 then otherwise): alone, it is an 8-bit meta key.
    std::uint8_t lead_ = 0;
    EnterState enter_;
};
