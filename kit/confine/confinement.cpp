/*
 * Applies the confinement in a fixed order, no_new_privs, Landlock, then the system call filter,
 * and joins what failed into one notice.
 */
#include "kit/confine/confinement.h"

#include "kit/confine/sanitized.h"
#include "kit/confine/syscall_filter.h"

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>

namespace {

bool done = false;
ConfineOutcome first;

} // namespace

ConfineOutcome confine_self(ConfinePlaces places) {
    if (done) return first;
    done = true;
    ConfineOutcome out;
    std::string missing;
    out.no_new_privs = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    if (!out.no_new_privs) {
        // Without it neither Landlock nor the filter can be had.
        missing = std::string("no_new_privs refused (") + std::strerror(errno) +
                  "): nothing could be confined";
    } else {
#ifdef VELNORA_SANITIZED
        // The sanitizers' exit report reads the process's own maps.
        places.read.emplace_back("/proc");
#endif
        // Landlock's own system calls run before the filter is in force, so its allow-list need
        // not admit them.
        out.landlock = landlock_restrict(places);
        if (!out.landlock.out_of_descriptors) missing = out.landlock.missing;
        std::string why;
        out.filter = syscall_filter_apply(why);
        // A Landlock reason already there is kept, with "; " between the two.
        if (!out.filter) missing += (missing.empty() ? "" : "; ") + why;
    }
    if (!missing.empty()) out.notice = "velnora: confinement: " + missing;
    first = out;
    return out;
}

// Tells that confinement was tried, not that it held: true even when each part was refused.
bool confined() {
    return done;
}
