// Sysop chat (Alt-C): the sysop's keyboard and the remote caller type onto
// one shared screen, each in a colour of its own, with word wrap at the
// right edge; the sysop's Esc ends it and both screens are put back as
// they were.
#pragma once

#include "kit/screen/text_screen.h"

#include <cstdint>
#include <string>

enum class ChatSide : std::uint8_t { caller, sysop };

// What typing a key in chat prints, given the column the cursor is in.
// Lines hold 79 characters (column 80 stays empty, so no terminal is left
// wondering whether it has wrapped); a word that would cross the edge is
// taken down to the next line whole.
class ChatWriter {
  public:
    static constexpr int width = 79;

    // The bytes to print for c typed by side; empty when c does nothing.
    std::string key(ChatSide side, char c, int column);

  private:
    int column_ = 1;   // where the cursor should be after the last key
    std::string word_; // the word being typed at the end of the line
    ChatSide side_ = ChatSide::caller;
};

// The attribute each side's text shows in: the configured one (the
// start-up fills in bright white for the caller and bright red for the
// sysop where door.cfg names none).
std::uint8_t chat_colour(ChatSide side);

// A chat is a mode of the door's wait (kit_next_key): chat_begin clears
// the screens for it (Alt-C), the keys of either side are typed onto them
// (chat_type) while it runs, and once the sysop's Esc has ended it the
// wait calls chat_end, which puts both screens back.
void chat_begin();
void chat_type(ChatSide side, char c);
void chat_end();

// Both screens back to `saved`: the console's model, and the caller's
// terminal drawn again from it; the status line is drawn as it is now.
void kit_put_back_screen(const TextScreen &saved);
