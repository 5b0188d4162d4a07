// The configuration file's part of the kit's start-up and exit: finding and
// reading door.cfg and the custom drop file it names, the values applied
// after the start-up, and the directory DoorDir leaves at od_exit.
#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "dos/notice.h"
#include "kit/base/exit_codes.h"
#include "kit/config/config_file.h"
#include "kit/config/config_start.h"
#include "kit/config/custom_drop.h"
#include "kit/doorkit.h"
#include "kit/dropfile/drop_search.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

// The directory current before DoorDir, made current again at exit (a
// start directory outside the drive map included).
struct SavedDirectory {
    bool set = false;
    DosPlace place;
};

// What the hook read for after the start-up, until od_init runs it.
struct AfterStart {
    bool pending = false;
    ConfigHeld held;
    DosPlace here; // current while the file was read
};
// What this file holds for the kit between its calls, all of it
// (config_reset() starts it afresh).
struct ConfigState {
    SavedDirectory saved_directory;
    AfterStart after_start;
    CustomDrop drop; // the custom drop file while door.cfg is read
};
ConfigState state;

enum class Load { read, missing, too_big };

// A name that begins with "/" is a host path first, read as written: the
// drive map is not in the way (with C: mapped, "/srv/bbs/my.cfg" would
// otherwise be looked for under C:'s directory). When no such host file
// is there, or for any other name, it is a DOS path ("/CFGS/MY.CFG" is
// C:\CFGS\MY.CFG on the current drive). At most `limit` bytes.
Load load(const char *name, std::size_t limit, std::string &bytes) {
    if (name[0] == '/') {
        if (dos_read_host_file(name, limit, bytes)) return Load::read;
        struct stat st {};
        if (dos_host().stat(name, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::size_t>(st.st_size) > limit)
            return Load::too_big;
    }
    // One byte more than the limit tells a file that is too big.
    if (!dos_read_file(name, limit + 1, bytes)) return Load::missing;
    if (bytes.size() <= limit) return Load::read;
    bytes.clear();
    return Load::too_big;
}

bool load(const char *name, std::string &bytes) {
    return load(name, dos_read_limit, bytes) == Load::read;
}

// The name as written; when that is not there, its part after the last
// backslash, slash or colon, in the current directory. A file too big to be
// one is not read, and the sysop is told. `read_as` is the name of the file
// read, which the notices about its lines give.
bool load_config(const char *name, bool named, std::string &bytes,
                 std::string &read_as) {
    read_as = name;
    Load got = load(name, config_most_bytes, bytes);
    const char *tail = nullptr;
    if (got == Load::missing) {
        for (const char *p = name; *p; ++p)
            if (*p == '\\' || *p == '/' || *p == ':') tail = p + 1;
        if (tail && *tail) {
            got = load(tail, config_most_bytes, bytes);
            if (got != Load::missing) read_as = tail;
        }
    }
    // door.cfg is for the sysop to make; a file the command line names is
    // meant to be there.
    if (got == Load::missing && named) {
        std::string said = std::string("The configuration file ") + name;
        if (tail && *tail) said += std::string(" (or ") + tail + " here)";
        said += " cannot be opened: none is read.";
        dos_notice(said.c_str());
    }
    if (got == Load::too_big)
        dos_notice((read_as + " is larger than " +
                    std::to_string(config_most_bytes / 1024) +
                    " KB, too large for a configuration file: not read.")
                       .c_str());
    return got == Load::read;
}

// `name` in a directory the board names (the drop-file location, RA...):
// a DOS directory through the drive map, or a host directory, as the
// standard drop-file search takes them.
bool load_in(const char *dir, const char *name, std::string &bytes) {
    auto path = drop_find_in_directory(dir, name);
    return path && dos_read_host_file(*path, dos_read_limit, bytes);
}

bool find_custom(const char *name, const char *drop_dir, std::string &bytes) {
    if (name[0] == '/') return load(name, bytes);
    if (load_in(drop_dir, name, bytes)) return true;
    if (load(name, bytes)) return true;
    for (const char *var : {"RA", "QUICK", "PCB", "BBS"}) {
        const char *dir = std::getenv(var);
        if (dir && load_in(dir, name, bytes)) return true;
    }
    return false;
}

int weekday_today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_wday;
}

} // namespace

void ODConfigInit() {
    CustomDrop &drop = state.drop;
    ConfigHeld held;
    ConfigSource source;
    source.weekday = weekday_today();
    source.find_custom = find_custom;

    // DoorDir leaves at exit the directory current while the file is read.
    DosPlace here = dos_getplace();
    std::string bytes;
    const char *name =
        od_control.config_file ? od_control.config_file : "door.cfg";
    std::string read_as;
    bool read =
        load_config(name, od_control.config_file != nullptr, bytes, read_as);
    source.file_name = read_as.c_str();
    if (read)
        config_read_text(bytes, source, od_control, held, drop);
    else
        od_control.error = kit_error::no_config;
    custom_drop_close(drop);
    // A local start-up takes its caller's location and name from these.
    if (od_control.force_local && held.failure.empty())
        config_apply_names(held, od_control);
    // The inactivity limit is the clock's from its start.
    if (held.inactivity != 0) od_control.inactivity = held.inactivity;
    state.after_start = {true, std::move(held), here};
}

const char *config_start_failure() {
    if (!state.after_start.pending || state.after_start.held.failure.empty())
        return nullptr;
    return state.after_start.held.failure.c_str();
}

void config_after_start() {
    if (!state.after_start.pending) return;
    state.after_start.pending = false;
    const ConfigHeld &held = state.after_start.held;
    if (held.paging) {
        od_control.paging_start = held.paging_start;
        od_control.paging_end = held.paging_end;
    }
    config_apply_names(held, od_control);
    if (held.page_duration_given) od_control.page_duration = held.page_duration;
    if (held.door_dir)
        door_dir_enter(od_control.door_dir, state.after_start.here);
}

// The drive first when the value names one, else the current drive. A
// directory that cannot be entered leaves the current one: the door then
// says it cannot find its sysop.cfg there.
bool door_dir_enter(const char *dir, const DosPlace &back) {
    state.saved_directory = {true, back};
    char letter = ascii_upper(dir[0]);
    if (letter >= 'A' && letter <= 'Z' && dir[1] == ':' &&
        dos_setdrive(letter - 'A' + 1) != 0)
        return false;
    return dos_chdir(dir) == 0;
}

void config_restore_directory() {
    if (!state.saved_directory.set) return;
    state.saved_directory.set = false;
    dos_setplace(state.saved_directory.place);
}

void config_reset() {
    state = ConfigState{};
}
