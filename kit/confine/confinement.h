// The door confining itself once its start-up is done: no new privileges
// (nothing it runs can gain any), Landlock to the places it reads and
// writes, and the system call allow-list. Each part is applied where the
// kernel has it; what it could not apply is said.
#pragma once

#include "kit/confine/landlock_rules.h"

#include <string>

struct ConfineOutcome {
    bool no_new_privs = false;
    LandlockOutcome landlock;
    bool filter = false;
    // One line for the sysop naming what could not be applied; empty
    // when everything was.
    std::string notice;
};

// Confines the process for the rest of its life. Only the first call does
// anything (a second gets the first one's outcome).
ConfineOutcome confine_self(ConfinePlaces places);
// True once confine_self has run.
bool confined();
