// The sysop's hot keys: what each does, at the door's waits, in chat and
// while a write waits for a caller who has stopped reading.
#include "kit/session/kit_state.h"
#include "kit/session/shell.h"

void kit_sysop_hot_key(HotKey hot) {
    switch (hot) {
    case HotKey::hang_up:
    case HotKey::lock_out:
        kit_end(exit_code::sysop_hung_up, true);
        break;
    case HotKey::drop_to_bbs:
        kit_end(exit_code::back_to_bbs, false);
        break;
    case HotKey::more_time:
        kit.clock.add_minutes(1);
        break;
    case HotKey::less_time:
        if (kit.clock.minutes_left(kit_now()) > 1) kit.clock.add_minutes(-1);
        break;
    case HotKey::chat:
        chat_begin();
        break;
    case HotKey::shell:
        shell_run();
        break;
    case HotKey::none:
        break;
    }
}

void kit_door_sysop_key(const KeyEvent &e) {
    if (e.hot != HotKey::none)
        kit_sysop_hot_key(e.hot);
    else
        kit_queue_key(e.key);
}

// A hang-up, lock-out, drop to the BBS or time change acts at once; other
// keys are kept for the door.
void kit_stalled_sysop_key(const KeyEvent &e) {
    if (e.hot == HotKey::chat || e.hot == HotKey::shell) return;
    if (kit.chat.running && (e.hot == HotKey::none || e.meta)) {
        // Chat text has nowhere to go while the line is full, and is never
        // a key for the door: Esc still ends the chat, the rest is dropped.
        if (e.key == '\x1b') kit.chat.over = true;
        return;
    }
    kit_door_sysop_key(e);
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
    } else if (e.hot != HotKey::chat && e.hot != HotKey::shell) {
        kit_sysop_hot_key(e.hot); // hang up, time +/-... work in chat too
    }
}
