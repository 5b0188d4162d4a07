// Signals the kit acts on. Handlers only note the signal and wake the wait;
// the kit acts on it from its own calls.
#pragma once

void signals_install();
// Descriptor that becomes readable when a signal arrived.
int signals_wake_fd();
void signals_drain();
// SIGHUP, SIGTERM or SIGINT arrived: the caller is to be treated as gone.
bool signals_hang_up_pending();
// SIGWINCH arrived since the last call.
bool signals_take_resize();
