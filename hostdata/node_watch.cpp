// The files each board keeps who is on its nodes in, for the kit to watch
// while the caller sits at the menu: each host's own file names its files
// (its row's watch, see node_source.cpp); the DOS board's are here.
#include "dos/dos.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

#include <string>

void hostwatch(const char *dir, const std::string &name) {
    od_watch_file((std::string(dir) + "/" + name).c_str());
}

void hostplace(const char *dir, const std::string &name, bool write) {
    std::string path = name.empty() ? dir : std::string(dir) + "/" + name;
    od_confine_place(path.c_str(), write ? ODPlace::write : ODPlace::read);
}

void whosonwatch() {
    // whoson.N, found case-blind as the scan opens it; a missing one is
    // watched by its name, for the node's next caller.
    for (int node = 1; node <= 8; ++node) {
        char name[] = "whoson.N";
        name[7] = static_cast<char>('0' + node);
        std::string path;
        if (dos_resolve(name, true, path)) od_watch_file(path.c_str());
    }
}
