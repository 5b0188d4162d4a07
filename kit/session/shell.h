// The sysop's shell (Alt-J): the caller is told to wait, the door's
// terminal is given back in its normal mode to COMSPEC, else SHELL, else
// /bin/sh, started in the door's directory; when it ends the console is
// raw and drawn again and the door's waiting call carries on. The caller's
// line is watched meanwhile: a hang-up ends the door (exit code 1) once
// the shell has ended.
#pragma once

#include <string>
#include <vector>

// The programs to try, in order: COMSPEC and SHELL when set and not empty,
// then /bin/sh. `env` looks a variable up (getenv).
std::vector<std::string> shell_candidates(const char *(*env)(const char *));

void shell_run();
