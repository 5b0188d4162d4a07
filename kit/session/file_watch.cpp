#include "kit/session/file_watch.h"

#include "dos/ascii.h"
#include "dos/host.h"
#include "kit/session/kit_state.h"

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_watch {
namespace {

// What in a watched directory counts: a file written (in place, as
// Synchronet writes its node records, or closed after writing), made,
// removed or renamed in or out; and the directory itself going.
constexpr std::uint32_t dir_mask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE |
                                   IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watched {
    std::string dir;    // the file's directory, as the door gave it
    std::string name;   // the file's name in it, matched case-blind
    int wd = -1;        // the directory's watch; -1 while it has none
    int parent_wd = -1; // its parent's, for the directory's own name
    dev_t dev = 0;      // the directory watched, while wd is one
    ino_t ino = 0;
};

// The watch's state, all of it (reset() starts it afresh).
struct Watch {
    std::vector<Watched> files;
    int notices = -1;    // the inotify descriptor; -1 before the first add
    bool opened = false; // tried to make it (once)
    bool listening = false;
    bool pending = false;     // a change not handed over yet
    bool handed = false;      // hand_over handed one over, not asked for yet
    double pending_since = 0; // when it came
    double last_handed = -1e9;
    // The door's screen: its own since its last clear, unless the kit wrote
    // while the door listened (kit.writes moved on from `mark`).
    bool screen_own = true;
    std::uint64_t mark = 0;
};
Watch watch;

// The directory a path lies in, and its last part.
std::string parent_of(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Watches the file's directory, and its parent for the directory's own
// name: removed while something holds it (the door's own current
// directory, as the scan left it), a directory sends no notice of its
// going until it is let go.
bool arm(Watched &w) {
    const DosHost &h = dos_host();
    w.wd = h.inotify_add_watch(watch.notices, w.dir.c_str(), dir_mask);
    bool missing = w.wd < 0 && errno == ENOENT;
    w.parent_wd =
        h.inotify_add_watch(watch.notices, parent_of(w.dir).c_str(), dir_mask);
    if (w.wd >= 0) {
        struct stat st {};
        if (h.stat(w.dir.c_str(), &st) == 0) {
            w.dev = st.st_dev;
            w.ino = st.st_ino;
        }
        return true;
    }
    return missing && w.parent_wd >= 0;
}

// The watched directory is still the one at its name: one made again
// there is another directory, which nothing watches yet.
bool still_there(const Watched &w) {
    struct stat st {};
    if (dos_host().stat(w.dir.c_str(), &st) != 0) return errno != ENOENT;
    return st.st_dev == w.dev && st.st_ino == w.ino;
}

// Takes a watch off every file it served, to be armed again.
void drop_watch(int wd) {
    dos_host().inotify_rm_watch(watch.notices, wd);
    for (Watched &w : watch.files)
        if (w.wd == wd) w.wd = -1;
}

void note(double now) {
    if (watch.pending) return;
    watch.pending = true;
    watch.pending_since = now;
}

// The notices cannot be read: no more come, and what the door shows may
// be out of date once, so it is told of one last change.
void give_up(double now) {
    dos_host().close(watch.notices);
    watch.notices = -1;
    for (Watched &w : watch.files)
        w.wd = w.parent_wd = -1;
    note(now);
}

// What a notice says of the watches themselves, heard of or not: a
// directory gone or moved away has its watch taken off, so the next
// hand-over watches it (or, while it is missing, its parent) again.
// True when the notice was of that kind.
bool keep_track(const inotify_event &e) {
    if (e.mask & IN_MOVE_SELF) {
        // The watch would follow the directory to its new name: taken off,
        // and the directory under the old name watched again later.
        dos_host().inotify_rm_watch(watch.notices, e.wd);
        return true;
    }
    if (e.mask & IN_IGNORED) {
        for (Watched &w : watch.files) {
            if (w.wd == e.wd) w.wd = -1;
            if (w.parent_wd == e.wd) w.parent_wd = -1;
        }
        return true;
    }
    return false;
}

void event(const inotify_event &e, std::string_view name, double now) {
    if (e.mask & IN_Q_OVERFLOW) {
        note(now);
        return;
    }
    if (keep_track(e)) {
        note(now);
        return;
    }
    if (e.mask & IN_DELETE_SELF) {
        note(now);
        return;
    }
    if (name.empty()) return;
    for (const Watched &w : watch.files)
        if ((w.wd == e.wd && ascii_same(name, w.name)) ||
            (w.parent_wd == e.wd && ascii_same(name, base_of(w.dir)))) {
            note(now);
            return;
        }
}

// Reads every notice waiting, each looked at when `look`; false when the
// descriptor failed.
bool read_notices(double now, bool look) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = dos_host().read(watch.notices, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n <= 0) return false;
        auto got = static_cast<std::size_t>(n);
        for (std::size_t at = 0; at + sizeof(inotify_event) <= got;) {
            inotify_event e;
            std::memcpy(&e, buf + at, sizeof e);
            if (e.len > got - at - sizeof e) break;
            // The name, NUL-padded to its length, follows the header.
            const char *name = buf + at + sizeof e;
            if (look)
                event(e, std::string_view(name, strnlen(name, e.len)), now);
            else
                keep_track(e);
            at += sizeof e + e.len;
        }
    }
}

bool may_hand_over() {
    if (!watch.listening || kit.chat.running) return false;
    if (kit.writes != watch.mark) watch.screen_own = false;
    return watch.screen_own && kit.screens.display() != ODDisplay::plain;
}

double due() {
    return std::max(watch.pending_since + settle_seconds,
                    watch.last_handed + interval_seconds);
}

} // namespace

// Descriptors left free beside the watch's own, below the limit of open
// files: enough for a file, a directory read and the file written beside
// it that the door opens at one time.
constexpr rlim_t spare_descriptors = 3;

bool add(const char *path) {
    if (path == nullptr || path[0] == '\0') return false;
    if (!watch.opened) {
        watch.opened = true;
        watch.notices = dos_host().inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The watch is a nicety; the door's own files are not. Near the
        // limit of open files it gives way, and the rows are read again
        // when the menu comes back.
        rlimit files{};
        if (watch.notices >= 0 && getrlimit(RLIMIT_NOFILE, &files) == 0 &&
            files.rlim_cur != RLIM_INFINITY &&
            static_cast<rlim_t>(watch.notices) + spare_descriptors >=
                files.rlim_cur) {
            dos_host().close(watch.notices);
            watch.notices = -1;
        }
    }
    if (watch.notices < 0) return false;
    Watched w;
    w.dir = parent_of(path);
    w.name = base_of(path);
    if (w.name.empty()) return false;
    bool armed = arm(w);
    watch.files.push_back(w);
    return armed;
}

void listen(bool on) {
    if (!on && watch.listening && kit.writes != watch.mark)
        watch.screen_own = false;
    watch.listening = on;
    if (on) watch.mark = kit.writes;
}

void screen_cleared() {
    watch.screen_own = true;
    // What the door draws now it has just read: a change heard of before
    // is in it. Notices still unread are heard of after.
    watch.pending = false;
}

int fd() {
    if (watch.notices < 0 || watch.pending || !may_hand_over()) return -1;
    return watch.notices;
}

double seconds_to_due(double now) {
    if (!watch.pending || !may_hand_over()) return 1e9;
    return std::max(due() - now, 0.0);
}

void ready(double now) {
    if (watch.notices >= 0 && !read_notices(now, true)) give_up(now);
}

bool hand_over(double now) {
    if (!watch.pending || !may_hand_over() || now < due()) return false;
    // What came meanwhile is part of this change: the door reads the files
    // after this.
    if (watch.notices >= 0 && !read_notices(now, false)) give_up(now);
    for (Watched &w : watch.files)
        if (watch.notices >= 0 && w.wd >= 0 && !still_there(w))
            drop_watch(w.wd);
    for (Watched &w : watch.files)
        if (watch.notices >= 0 && w.wd < 0) arm(w);
    watch.pending = false;
    watch.last_handed = now;
    watch.handed = true;
    return true;
}

bool handed_over() {
    return std::exchange(watch.handed, false);
}

void reset() {
    if (watch.notices >= 0) dos_host().close(watch.notices);
    watch = Watch{};
}

} // namespace file_watch
