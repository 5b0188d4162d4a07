/*
 * Turns signals into flags that ordinary code polls. A handler sets its flag first, then writes a
 * byte to a non-blocking pipe, so a wait on the read end returns. Drain the pipe before testing
 * the flags: a signal landing in between then leaves a fresh byte for the next wait.
 */
#include "kit/signals.h"

#include "kit/local_console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t hang_up = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void wake() {
    // The handler may interrupt code about to look at errno, so write must not leave its own value
    // there.
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        ssize_t ignored = ::write(wake_pipe[1], "", 1);
        (void)ignored;
    }
    errno = saved;
}

void on_hang_up(int) {
    hang_up = 1;
    wake();
}

void on_resize(int) {
    resized = 1;
    wake();
}

// A crash must not leave the sysop's terminal in raw mode.
void on_fatal(int sig) {
    LocalConsole::restore_from_signal();
    // The signal stays blocked while its handler runs, so the raised one is delivered on return
    // and ends the process by its default action.
    signal(sig, SIG_DFL);
    raise(sig);
}

void handle(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

} // namespace

void signals_install() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    handle(SIGHUP, on_hang_up);
    handle(SIGTERM, on_hang_up);
    handle(SIGINT, on_hang_up);
    handle(SIGWINCH, on_resize);
    handle(SIGPIPE, SIG_IGN);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        handle(sig, on_fatal);
}

int signals_wake_fd() {
    return wake_pipe[0];
}

void signals_drain() {
    char buf[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool signals_hang_up_pending() {
    return hang_up != 0;
}

bool signals_take_resize() {
    if (!resized) return false;
    resized = 0;
    return true;
}
