// The sysop's keys, one handler per row of the wait that reads them (the
// menu, a chat, a stalled write, a stalled write in a chat), and what each
// hot key does. Nothing here waits: Alt-C starts a chat the key wait then
// runs, Alt-J notes the shell for the key wait to run at its own level.
#include "kit/session/kit_state.h"

namespace {

void hot_key(HotKey hot) {
    switch (hot) {
    case HotKey::hang_up:
    case HotKey::lock_out:
        kit_end(exit_code::sysop_hung_up, true);
        break;
    case HotKey::drop_to_bbs:
        kit_end(exit_code::back_to_bbs, false);
        break;
    case HotKey::more_time:
        kit_time_change(1);
        break;
    case HotKey::less_time:
        kit_time_change(-1);
        break;
    case HotKey::chat:
        chat_begin();
        break;
    case HotKey::shell:
        if (kit.console.is_open()) kit.shell_due = true;
        break;
    case HotKey::none:
        break;
    }
}

// Chat and the shell wait for a door at its menu.
bool menu_only(HotKey hot) {
    return hot == HotKey::chat || hot == HotKey::shell;
}

} // namespace

void kit_door_sysop_key(const KeyEvent &e) {
    if (e.hot != HotKey::none)
        hot_key(e.hot);
    else
        kit_queue_key(e.key);
}

// In chat a hot key's letter sent as a meta character ("è" for Alt-H from
// a terminal that sends Alt as the eighth bit) is the sysop's text: a
// sysop writing "è" or "ä" means the letter. Alt sent as ESC and a letter
// still acts.
void kit_chat_sysop_key(const KeyEvent &e) {
    if (e.meta) {
        if (e.key) chat_type(ChatSide::sysop, e.key);
    } else if (e.hot == HotKey::none) {
        if (e.key == '\x1b')
            kit.chat.over = true;
        else
            chat_type(ChatSide::sysop, e.key);
    } else if (!menu_only(e.hot)) {
        hot_key(e.hot); // hang up, time +/-... work in chat too
    }
}

void kit_stalled_sysop_key(const KeyEvent &e) {
    if (!menu_only(e.hot)) kit_door_sysop_key(e);
}

void kit_stalled_chat_sysop_key(const KeyEvent &e) {
    // Chat text (a meta character among it) has nowhere to go while the
    // line is full, and is never a key for the door: Esc still ends the
    // chat, the rest is dropped.
    if (e.hot == HotKey::none || e.meta) {
        if (e.key == '\x1b') kit.chat.over = true;
    } else if (!menu_only(e.hot)) {
        hot_key(e.hot);
    }
}
