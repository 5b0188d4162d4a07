// The sysop's shell (Alt-J): the caller is told to wait, the door's
// terminal is given back in its normal mode to COMSPEC, else SHELL, else
// /bin/sh, started in the door's directory; when it ends the console is
// raw and drawn again and the door's key wait carries on. The hot key only
// notes it (kit.shell_due): the key wait runs it at its own level, once
// the round that read the key is over. The caller's line is watched
// meanwhile, in the wait's shell row: a hang-up ends the door (exit code
// 1) once the shell has ended.
#pragma once

#include <string>
#include <vector>

// The programs to try, in order: COMSPEC and SHELL when set and not empty,
// then /bin/sh. `env` looks a variable up (getenv).
std::vector<std::string> shell_candidates(const char *(*env)(const char *));

void shell_run();
