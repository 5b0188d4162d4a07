// The sysop's shell for a confined door. Before the door confines itself a
// small helper is started beside it, unconfined, holding nothing but its
// end of a socket pair: asked, it starts the shell on the terminal the
// door passes it (the console's), in the directory named, and hands the
// shell over to the door, whose child it becomes (the door is its
// processes' reaper), so the door's wait for the shell is the one it has
// always had. The door itself never regains what it gave up.
#pragma once

#include <string>
#include <vector>

// Starts the helper; false (errno set) when it cannot be had. The door
// becomes the reaper of its descendants here.
bool shell_helper_start();
// True while a helper stands by.
bool shell_helper_running();
// The shell started by the helper: the first of `programs` that runs, its
// standard input `in_fd`, its output and error `out_fd`, in `dir` (empty:
// where the helper is). Its process id, a child of the door's now; -1
// with errno set when the helper could not start it.
int shell_helper_run(const std::vector<std::string> &programs, int in_fd,
                     int out_fd, const std::string &dir);
// Lets the helper go (it ends at once); the door's exit does so too.
void shell_helper_stop();

// The shell itself, in a new process: the terminal as its standard input,
// output and error, nothing else open, started in `dir`; the programs
// tried in order. Never returns (exit code 127 when none runs).
[[noreturn]] void shell_exec(const std::vector<std::string> &programs,
                             int in_fd, int out_fd, const std::string &dir);
