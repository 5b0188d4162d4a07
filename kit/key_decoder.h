// Turns the bytes the sysop's terminal sends into keys for the door and
// hot keys for the kit: UTF-8 becomes CP437, escape sequences (arrows,
// function keys, Alt+letter) never reach the door as stray letters.
#pragma once

#include "kit/hot_keys.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct KeyEvent {
    HotKey hot = HotKey::none;
    char key = 0; // the door's key when hot is none
};

class KeyDecoder {
  public:
    void feed(std::string_view bytes, std::vector<KeyEvent> &out);
    // A lone ESC waits briefly for the rest of a sequence; when none came,
    // this delivers it as the Escape key.
    void timeout(std::vector<KeyEvent> &out);
    bool waiting() const { return state_ != State::ground || utf8_left_ > 0; }

  private:
    enum class State { ground, escape, csi, ss3 };
    void finish_sequence(char final_byte, std::vector<KeyEvent> &out);

    State state_ = State::ground;
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
};
