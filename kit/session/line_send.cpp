// Sending to a caller who may have stopped reading. The line takes what it
// can at once; what it does not wait in the line (one flush at most: the
// send returns once it is out), and the send loops over rounds of the
// wait in its stalled-write row (the sysop's keys act and the console is
// drawn meanwhile; in its leaving row, only room on the line counts).
// Between rounds the send decides: the door's end gives the rest up, and
// the ending follows once the send has returned.
#include "kit/session/kit_state.h"
#include "kit/session/signals.h"

namespace {

// Long enough not to spin, short enough that the door's end (time up, the
// door leaving) lands well inside a second.
constexpr double slice_seconds = 0.2;
// How long the last bytes may sit unsent while the door leaves.
constexpr double leaving_patience = 1.0;

enum class Stall {
    wait,    // keep waiting for the line
    drop,    // give the rest up: the door is about to end anyway
    hang_up, // the caller is to be treated as gone
};

// The verdict on a write the caller's line is not taking: a hang-up signal
// ends it as carrier loss; the door's end (its time, a hot key, or the door
// leaving) gives the rest up, so the ending follows once the write returns,
// and so do the time rules' limits.
Stall stalled(double stalled_seconds) {
    if (signals_hang_up_pending()) return Stall::hang_up;
    if (kit.exiting)
        return stalled_seconds >= leaving_patience ? Stall::drop : Stall::wait;
    if (kit.end.due) return Stall::drop;
    return kit_time_allows_stall(kit_now()) ? Stall::wait : Stall::drop;
}

// The row a round of the stall is: the leaving's listens to the line
// alone; in a chat the sysop's keys go to its own handler.
WaitMode stall_mode() {
    if (kit.exiting) return WaitMode::leaving;
    return kit.chat.running ? WaitMode::stalled_chat : WaitMode::stalled;
}

} // namespace

bool kit_send(std::string_view bytes) {
    Connection &line = *kit.remote;
    double last_taken = kit_now();
    std::size_t left = line.unsent() + bytes.size();
    // The first try waits for nothing: a line that is full is judged at
    // once (a caller already gone by a signal costs no wait).
    Sent sent = line.write(bytes);
    for (;;) {
        if (sent == Sent::all) return true;
        if (sent == Sent::gone) return false;
        double now = kit_now();
        if (line.unsent() < left) last_taken = now;
        left = line.unsent();
        switch (stalled(now - last_taken)) {
        case Stall::wait:
            break;
        case Stall::drop:
            line.drop_unsent(); // counts as sent
            return true;
        case Stall::hang_up:
            line.drop_unsent();
            return false;
        }
        WaitFor w;
        w.mode = stall_mode();
        w.line = &line;
        w.deadline = kit_now() + slice_seconds;
        sent = kit_wait_round(w).sent;
    }
}
