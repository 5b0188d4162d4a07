// Signals the kit acts on. Handlers only note the signal and wake the wait;
// the kit acts on it from its own calls. Every signal whose default is to
// end the process (SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGALRM...)
// ends the door as a hang-up does, through od_exit and its restore, with
// exit code 1; SIGPIPE and SIGXFSZ are ignored (a write past the
// file-size limit fails as any other); a crash restores the terminals in raw
// mode (TerminalSettings) before it ends the process as the signal would.
#pragma once

void signals_install();
// The sysop's console on `fd`, beside a remote caller: a SIGHUP that comes
// once that terminal has hung up is the console's (the kernel's hang-up of
// a controlling terminal, or its shell passing one on), not the caller's,
// and ends nothing.
void signals_console_beside_caller(int fd);
// Descriptor that becomes readable when a signal arrived.
int signals_wake_fd();
void signals_drain();
// A terminating signal arrived: the caller is to be treated as gone.
bool signals_hang_up_pending();
// SIGWINCH arrived since the last call.
bool signals_take_resize();
// True once after the process was let go on after a stop (SIGCONT).
bool signals_take_continue();

// While the sysop's shell runs on the door's terminal: the terminal's
// interrupt and quit keys are the shell's (the door ignores SIGINT and
// SIGQUIT, as system() does), and a child's end wakes the wait.
void signals_shell_begin();
void signals_shell_end();
// In the shell's process, before exec: every signal as the system sets it.
void signals_child_defaults();
// The terminals given back as a crash gives them back: the sysop's
// terminal out of the door's screen, every terminal in raw mode put back,
// with no wait beyond a short one for the console's last bytes.
// Async-signal-safe.
void signals_restore_terminals();
// Forgets the signals noted and the console beside the caller (the kit's
// reset); the handlers and their wake pipe stay, made once per process.
void signals_reset();
