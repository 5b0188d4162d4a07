// The filesystems under the board: said once, as the door starts, when
// the directories the door reads and writes lie on a shared one (another
// machine's nodes write the same files), and when that filesystem's locks
// hold on this machine only.
#include "door/door.h"

#include "common/tables.h"
#include "door/door_state.h"
#include "dos/dos.h"
#include "dos/notice.h"
#include "hostdata/nodedata.h"

#include <string>
#include <vector>

namespace {

std::string doordir; // the door's own directory, noted at start-up
bool said = false;

std::string guestdir() {
    std::string host;
    if (grdir[0] == '\0' || !dos_resolve(grdir, false, host)) return {};
    return host;
}

} // namespace

void filesystems_reset() {
    doordir.clear();
    said = false;
}

void notedoordir() {
    doordir = dos_host_cwd();
}

void notefilesystems() {
    if (said) return;
    said = true;
    // The main work directory is current: the scan has just read it.
    std::vector<std::string> dirs = {dos_host_cwd(), doordir, guestdir()};
    if (nodesource != src_dos) {
        dirs.emplace_back(hostctrl);
        dirs.emplace_back(hostdata);
    }
    std::string shared;
    std::string lockless;
    std::vector<std::string> seen;
    for (const std::string &dir : dirs) {
        if (dir.empty()) continue;
        bool again = false;
        for (const std::string &s : seen)
            again = again || s == dir;
        if (again) continue;
        seen.push_back(dir);
        DosFsInfo fs;
        if (!dos_filesystem(dir, fs) || !fs.shared) continue;
        shared += (shared.empty() ? "" : ", ") + dir + " (" + fs.kind + ")";
        if (fs.locks_per_machine && lockless.find(fs.kind) == std::string::npos)
            lockless += (lockless.empty() ? "" : ", ") + fs.kind;
    }
    if (shared.empty()) return;
    dos_notice(("velnora: on a shared filesystem: " + shared).c_str());
    if (lockless.empty()) return;
    dos_notice(("velnora: " + lockless +
                " keeps its locks on this machine only: messages to the "
                "host's node files are not safe against another machine's "
                "writes")
                   .c_str());
}
