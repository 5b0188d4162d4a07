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
    // whoson.N in the main work directory: the kit matches the names in a
    // watched directory case-blind, so a file there now and a node's next
    // caller's file alike are heard of, and nothing is looked up here.
    std::string dir = dos_host_cwd();
    for (int node = 1; node <= 8; ++node) {
        char name[] = "whoson.N";
        name[7] = static_cast<char>('0' + node);
        hostwatch(dir.c_str(), name);
    }
}
