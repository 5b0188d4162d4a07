#include "kit/session/signals.h"

#include "dos/host.h"
#include "kit/base/terminal_settings.h"
#include "kit/screen/local_console.h"
#include "kit/session/kit_state.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t hang_up = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
int wake_pipe[2] = {-1, -1};
volatile std::sig_atomic_t console_fd = -1; // beside a remote caller

// Signals whose default action ends the process without a core dump, and
// those that dump core only because something is broken from outside (a
// quit key, the CPU time limit): each ends the door as a hang-up. SIGXFSZ
// is not among them: it is ignored, so a write past the file-size limit
// fails (EFBIG) as any failed write does and the door goes on.
constexpr int terminating[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT,
};
// Faults in the door itself: the terminal is restored, then the signal
// takes its course (a core dump to look at).
constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                         SIGABRT, SIGSYS, SIGTRAP};

// The one wait a signal handler may make, on one descriptor, apart from
// the wait engine's rounds (which a handler must never enter): `events`
// on `fd` for `ms` at most (0: a look): poll's count, `revents` what it
// reported. Async-signal-safe.
int wait_one(int fd, short events, int ms, short &revents) {
    pollfd p{fd, events, 0};
    int ready = poll(&p, 1, ms);
    revents = p.revents;
    return ready;
}

// Room on `fd` within `ms`: false when it is in error or hung up.
bool writable_from_signal(int fd, int ms) {
    short revents = 0;
    int ready = wait_one(fd, POLLOUT, ms, revents);
    return (ready >= 0 || errno == EINTR) &&
           !(revents & (POLLHUP | POLLERR | POLLNVAL));
}

void wake() {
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

// The console's terminal has hung up (once it has, it stays so: the
// descriptor is left open when the console is let go). Async-signal-safe.
bool console_hung_up() {
    int fd = console_fd;
    short revents = 0;
    return fd >= 0 && wait_one(fd, POLLIN, 0, revents) > 0 &&
           (revents & (POLLHUP | POLLERR));
}

void on_sighup(int sig) {
    int saved = errno;
    bool console = console_hung_up();
    errno = saved;
    if (console)
        wake(); // the wait finds the console gone and lets it go
    else
        on_hang_up(sig);
}

void on_resize(int) {
    resized = 1;
    wake();
}

// Stopped and let go on (a job stopped and brought back with fg): the
// shell took the terminal meanwhile and may have put it back in its normal
// mode.
void on_continue(int) {
    continued = 1;
    wake();
}

void on_child(int) {
    wake();
}

// A crash must not leave the sysop's terminal, nor the caller's own, in
// raw mode.
void on_fatal(int sig) {
    signals_restore_terminals();
    signal(sig, SIG_DFL);
    raise(sig);
}

// What the process cannot have (memory under an address-space limit, a
// descriptor under the limit of open files): nothing can be done safely
// any more, not even an orderly exit that allocates or opens. The
// terminals are given back as after a crash, one line goes to standard
// error, and the door ends as a failure, never by an abort.
template <std::size_t N> [[noreturn]] void end_for_want(const char (&said)[N]) {
    signals_restore_terminals();
    ssize_t ignored = write(2, said, N - 1);
    (void)ignored;
    _exit(1);
}

void out_of_memory() {
    end_for_want("velnora: out of memory (the process's address-space "
                 "limit?): the door ends.\n");
}

void out_of_descriptors() {
    end_for_want("velnora: no file descriptor left for the door's files (the "
                 "limit of open files, ulimit -n?): the door ends.\n");
}

// Before every other static object of the program (the kit's own state
// allocates as it is made): an allocation that fails ends so from the start.
struct EndForWant {
    EndForWant() {
        std::set_new_handler(out_of_memory);
        dos_on_no_descriptor(out_of_descriptors);
    }
};
[[gnu::init_priority(101)]] EndForWant end_for_want_set;

void handle(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

template <typename F> void for_each_terminating(F f) {
    for (int sig : terminating)
        f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        f(sig);
}

} // namespace

void signals_install() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    for_each_terminating([](int sig) { handle(sig, on_hang_up); });
    handle(SIGHUP, on_sighup);
    handle(SIGWINCH, on_resize);
    handle(SIGCONT, on_continue);
    handle(SIGPIPE, SIG_IGN);
    handle(SIGXFSZ, SIG_IGN);
    for (int sig : fatal)
        handle(sig, on_fatal);
}

void signals_restore_terminals() {
    LocalConsole::restore_from_signal(writable_from_signal);
    terminal_settings_restore_all();
}

void signals_console_beside_caller(int fd) {
    console_fd = fd;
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

bool signals_take_continue() {
    if (!continued) return false;
    continued = 0;
    return true;
}

void signals_shell_begin() {
    handle(SIGINT, SIG_IGN);
    handle(SIGQUIT, SIG_IGN);
    handle(SIGCHLD, on_child);
}

void signals_shell_end() {
    handle(SIGINT, on_hang_up);
    handle(SIGQUIT, on_hang_up);
    handle(SIGCHLD, SIG_DFL);
}

void signals_child_defaults() {
    for_each_terminating([](int sig) { signal(sig, SIG_DFL); });
    for (int sig : {SIGWINCH, SIGCONT, SIGPIPE, SIGXFSZ, SIGCHLD})
        signal(sig, SIG_DFL);
    for (int sig : fatal)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void signals_reset() {
    hang_up = 0;
    resized = 0;
    continued = 0;
    console_fd = -1;
    signals_drain();
}
