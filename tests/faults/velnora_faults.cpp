// The door as built, with one of its file calls made to fail: a test-only
// build for the end-to-end runs that strike each call of a session in turn.
//
//   VELNORA_FAULT="<call> <error|short> [errno]"  the call to strike
//   VELNORA_FAULT_LOG=<file>                      every call, one a line
//
// Neither is read by the door itself.
#include "door/door.h"
#include "fakes/faulty_host.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

faulty::Plan plan_from_environment() {
    faulty::Plan plan;
    const char *wanted = std::getenv("VELNORA_FAULT");
    if (!wanted) return plan;
    long at = 0;
    char kind[16] = "";
    int err = EIO;
    if (std::sscanf(wanted, "%ld %15s %d", &at, kind, &err) < 2) {
        std::fprintf(stderr, "VELNORA_FAULT=%s: not \"<call> <kind>\"\n",
                     wanted);
        std::exit(99);
    }
    plan.at = at;
    plan.err = err;
    plan.fault = std::strcmp(kind, "short") == 0 ? faulty::Fault::short_call
                                                 : faulty::Fault::error;
    return plan;
}

} // namespace

int main(int argc, char *argv[]) {
    if (const char *log = std::getenv("VELNORA_FAULT_LOG"))
        faulty::log_fd =
            ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    faulty::install(plan_from_environment());
    startdoor(argc, argv);
    mainmenu();
}
