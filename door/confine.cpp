// The door's part of its confinement: the places sysop.cfg and the host
// name, as host paths. The kit adds its own and fences the process in.
#include "door/door.h"

#include "common/helpers.h"
#include "common/tables.h"
#include "dos/dos.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

#include <string>

namespace {

// A drive's directories are found case-blind from its root down: the
// names in them may be looked up (listed), no more.
void driveroot(int drive) {
    if (drive < 1 || drive > 26) return;
    char root[] = "A:\\";
    root[0] = static_cast<char>('A' + drive - 1);
    std::string path;
    if (dos_resolve(root, false, path))
        od_confine_place(path.c_str(), ODPlace::list);
}

// The directory `path` on `drive`, made current: named as `use`.
void place(int drive, const char *path, ODPlace use) {
    if (dos_setdrive(drive) != 0 || dos_chdir(path) != 0) return;
    od_confine_place(dos_host_cwd().c_str(), use);
    driveroot(drive);
}

} // namespace

void confinedoor() {
    DosPlace start = dos_getplace();
    // whoson.N read and page.00N written there; the host is chosen there
    // as the first node scan would.
    place(mworkdrive, mworkpath, ODPlace::write);
    if (dos_setdrive(mworkdrive) == 0 && dos_chdir(mworkpath) == 0) {
        // A main work directory removed and made again (a restore) is a
        // new one: the one above it is read too, so its node files still
        // are (never the whole system's root).
        std::string above = dos_host_cwd();
        above.erase(above.find_last_of('/'));
        if (!above.empty()) od_confine_place(above.c_str(), ODPlace::read);
        if (nodesource == src_unchosen) choosenodesource();
        hostplaces();
        // Said, and the node files watched, while the door may still ask
        // the kernel anything (the watch's helper is started then).
        notefilesystems();
        livewatch();
    }
    char drive[2];
    leftstr(drive, grdir, 1);
    place(getdrivenumber(drive), grdir, ODPlace::read);
    dos_setplace(start);
    od_confine();
}
