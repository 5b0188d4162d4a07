// od_confine: the kit's own places added to the door's, what the C library
// reads once read now, the sysop's shell helper started, then the fence.
#include "dos/notice.h"
#include "kit/confine/confinement.h"
#include "kit/confine/shell_helper.h"
#include "kit/doorkit.h"
#include "kit/dropfile/drop_file.h"
#include "kit/session/kit_state.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

namespace {

ConfinePlaces places;

std::vector<std::string> &places_for(ODPlace use) {
    switch (use) {
    case ODPlace::list:
        return places.list;
    case ODPlace::read:
        return places.read;
    case ODPlace::write:
        break;
    }
    return places.write;
}

// The C library reads the time zone file the first time it is asked for
// the local time, and keeps it: asked here, before the files are fenced.
void read_time_zone() {
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
}

} // namespace

void od_confine_place(const char *host_path, ODPlace use) {
    if (host_path != nullptr && *host_path != '\0')
        places_for(use).emplace_back(host_path);
}

void od_confine() {
    od_init();
    if (od_control.no_confinement || confined()) return;
    for (std::string &dir : drop_file_places())
        places.write.push_back(std::move(dir));
    read_time_zone();
    // The shell is the console's: without one there is none to start.
    // Out of descriptors the door says so itself when it next opens a file.
    if (kit.console.is_open() && !shell_helper_start() && errno != EMFILE &&
        errno != ENFILE)
        dos_notice((std::string("velnora: no helper for the sysop's shell (") +
                    std::strerror(errno) + "): Alt-J will not start one")
                       .c_str());
    ConfineOutcome out = confine_self(places);
    if (!out.notice.empty()) dos_notice(out.notice.c_str());
}
