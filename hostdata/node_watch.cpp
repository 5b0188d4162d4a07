// The files each board keeps who is on its nodes in, for the kit to watch
// while the caller sits at the menu. Called once the first scan has chosen
// the board, in the main work directory.
#include "door/door.h"

#include "dos/dos.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

#include <string>

namespace {

void watch(const char *dir, const std::string &name) {
    od_watch_file((std::string(dir) + "/" + name).c_str());
}

} // namespace

void watchnodes() {
    switch (nodesource) {
    case src_synchronet:
        watch(hostctrl, "node.dab");
        watch(hostctrl, "node.exb");
        watch(hostdata, "user/name.dat");
        return;
    case src_wwiv:
        watch(hostctrl, "instance.dat");
        watch(hostctrl, "names.lst");
        return;
    case src_talisman:
        for (int node = 1; node <= 8; ++node)
            watch(hostctrl, std::to_string(node) + "/node.use");
        return;
    case src_mystic:
        for (int node = 1; node <= 8; ++node)
            watch(hostctrl, "chat" + std::to_string(node) + ".dat");
        return;
    }
    // whoson.N, found case-blind as the scan opens it; a missing one is
    // watched by its name, for the node's next caller.
    for (int node = 1; node <= 8; ++node) {
        char name[] = "whoson.N";
        name[7] = static_cast<char>('0' + node);
        std::string path;
        if (dos_resolve(name, true, path)) od_watch_file(path.c_str());
    }
}
