// The sysop's hot keys: what each does, at the door's waits and while a
// write waits for a caller who has stopped reading.
#include "kit/session/kit_state.h"
#include "kit/session/shell.h"

#include <poll.h>

void kit_sysop_hot_key(HotKey hot) {
    switch (hot) {
    case HotKey::hang_up:
    case HotKey::lock_out:
        kit_end(2, true);
        break;
    case HotKey::drop_to_bbs:
        kit_end(5, false);
        break;
    case HotKey::more_time:
        kit.clock.add_minutes(1);
        break;
    case HotKey::less_time:
        if (kit.clock.minutes_left(kit_now()) > 1) kit.clock.add_minutes(-1);
        break;
    case HotKey::chat:
        chat_run();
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

namespace {

// While a write waits for a caller who has stopped reading: a hang-up,
// lock-out, drop to the BBS or time change acts at once; chat and the shell
// wait for a door that is not stuck in a write; other keys are kept for it.
void stalled_sysop_key(const KeyEvent &e) {
    if (e.hot == HotKey::chat || e.hot == HotKey::shell) return;
    kit_door_sysop_key(e);
}

} // namespace

void kit_console_keys_while_stalled() {
    if (!kit.console.is_open()) return;
    pollfd p{kit.console.input_fd(), POLLIN, 0};
    constexpr KeyHandlers stalled_keys = {stalled_sysop_key, kit_queue_key};
    if (poll(&p, 1, 0) > 0) kit_read_console(p.revents, stalled_keys);
}
