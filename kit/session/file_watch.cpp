#include "kit/session/file_watch.h"

#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "kit/confine/confinement.h"
#include "kit/session/kit_state.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A file's status as last looked at, for the re-read: a file there, its
// size and times (and the directory's, for a file made or removed there).
struct Seen {
    bool there = false;
    std::string spelling; // the name it was found under (or looked for)
    struct stat st {};
    bool dir_there = false;
    struct stat dir {};
};

struct Watched {
    std::string dir;    // the file's directory, as the door gave it
    std::string name;   // the file's name in it, matched case-blind
    int wd = -1;        // the directory's watch; -1 while it has none
    int parent_wd = -1; // its parent's, for the directory's own name
    dev_t dev = 0;      // the directory watched, while wd is one
    ino_t ino = 0;
    bool on_shared = false; // its directory is on a shared filesystem
    bool reread = false;    // that, or no notices come for it
    Seen seen;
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
    // Files that are looked at again every `reread_every` seconds: the
    // kernel's notices on a shared filesystem tell of this machine's
    // writes only (or none come at all).
    pid_t keeper = -1;    // the child that holds the queue too
    int keeper_pipe = -1; // the door's end of its pipe
    bool rereading = false;
    double reread_every = reread_seconds;
    double next_reread = 0;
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

bool same_status(const struct stat &a, const struct stat &b) {
    return a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The file as it is now, asked of the server where there is one (not the
// attributes this machine kept of it), its directory's status `dir` looked
// at already. A file missing under its own name is looked for in capitals,
// as DOS boards write their names; one that was missing and whose
// directory has not changed since is missing still, and is not looked for.
Seen look_at(const Watched &w, bool dir_there, const struct stat &dir) {
    const DosHost &h = dos_host();
    Seen now;
    now.dir_there = dir_there;
    now.dir = dir;
    if (!dir_there) return now;
    now.spelling = w.name;
    if (!w.seen.there && w.seen.dir_there && same_status(dir, w.seen.dir) &&
        !w.seen.spelling.empty())
        return now;
    // The spelling found last time first, then as given, then capitals.
    std::vector<std::string> names = {w.seen.there ? w.seen.spelling : w.name};
    for (const std::string &name : {w.name, ascii_upper(w.name)})
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    for (const std::string &name : names) {
        std::string path = w.dir + "/" + name;
        if (h.stat_fresh(path.c_str(), &now.st) == 0) {
            now.there = true;
            now.spelling = name;
            return now;
        }
        if (errno != ENOENT) break;
    }
    now.spelling = w.name;
    return now;
}

Seen look_at(const Watched &w) {
    struct stat dir;
    bool there = dos_host().stat_fresh(w.dir.c_str(), &dir) == 0;
    return look_at(w, there, dir);
}

// A directory on a shared filesystem (asked once for each directory).
bool shared(const std::string &dir) {
    for (const Watched &w : watch.files)
        if (w.dir == dir) return w.on_shared;
    DosFsInfo fs;
    return dos_filesystem(dir, fs) && fs.shared;
}

bool changed(const Seen &a, const Seen &b) {
    return a.there != b.there || a.dir_there != b.dir_there ||
           (a.there && !same_status(a.st, b.st)) ||
           (a.dir_there && !same_status(a.dir, b.dir));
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

// Descriptors left free beside the watch's own, below the limit of open
// files: enough for a file, a directory read and the file written beside
// it that the door opens at one time.
constexpr rlim_t spare_descriptors = 3;

// A descriptor this high leaves too few free below the limit of open files.
bool near_limit(int fd) {
    rlimit files{};
    return getrlimit(RLIMIT_NOFILE, &files) == 0 &&
           files.rlim_cur != RLIM_INFINITY &&
           static_cast<rlim_t>(fd) + spare_descriptors >= files.rlim_cur;
}

// The kernel takes a queue's watches down when its last descriptor closes,
// and that waits (milliseconds) for every reader of them to be done: at
// the door's exit it would stand between the door's last byte and the end
// of its process, which the board waits for. A small child holds a second
// descriptor of the queue, and nothing else but the reading end of a pipe
// whose other end only the door holds: when the door has gone the pipe
// reads as ended, and the child goes, taking the queue down itself. Made
// with the queue, before the door fences itself in (its filter lets it
// start no process later); without one the queue goes with the door.
void start_keeper() {
    // Once fenced in, a child would be fenced in too, and could not let
    // go of the door's other descriptors (the shell helper's among them).
    if (confined()) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    if (near_limit(ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_IGN);
        int low = std::min(watch.notices, ends[0]);
        int high = std::max(watch.notices, ends[0]);
        if (low > 0) close_range(0, static_cast<unsigned>(low) - 1, 0);
        if (high > low + 1)
            close_range(static_cast<unsigned>(low) + 1,
                        static_cast<unsigned>(high) - 1, 0);
        close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
        char c;
        while (::read(ends[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        return;
    }
    watch.keeper = pid;
    watch.keeper_pipe = ends[1];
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
    for (Watched &w : watch.files) {
        w.wd = w.parent_wd = -1;
        // Looked at again from now on instead.
        if (!w.reread) w.seen = look_at(w);
        w.reread = true;
    }
    watch.rereading = !watch.files.empty();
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

bool add(const char *path) {
    if (path == nullptr || path[0] == '\0') return false;
    if (!watch.opened) {
        watch.opened = true;
        watch.notices = dos_host().inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The watch is a nicety; the door's own files are not. Near the
        // limit of open files it gives way, and the files are looked at
        // again on the timer instead.
        if (watch.notices >= 0 && near_limit(watch.notices)) {
            dos_host().close(watch.notices);
            watch.notices = -1;
        }
        if (watch.notices >= 0) start_keeper();
    }
    Watched w;
    w.dir = parent_of(path);
    w.name = base_of(path);
    if (w.name.empty()) return false;
    bool armed = watch.notices >= 0 && arm(w);
    // Neither the directory nor its parent is there: nothing to hear of.
    if (!armed && watch.notices >= 0 && errno == ENOENT) {
        watch.files.push_back(w);
        return false;
    }
    // Another machine's writes reach no notice here, and where the kernel
    // refuses notices none come: the file is looked at again now and then.
    w.on_shared = shared(w.dir);
    w.reread = !armed || w.on_shared;
    if (w.reread) {
        w.seen = look_at(w);
        watch.rereading = true;
    }
    watch.files.push_back(w);
    return true;
}

void reread_every(double seconds) {
    if (seconds > 0) watch.reread_every = seconds;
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
    if (!may_hand_over()) return 1e9;
    if (watch.pending) return std::max(due() - now, 0.0);
    if (!watch.rereading) return 1e9;
    if (watch.next_reread <= 0) watch.next_reread = now + watch.reread_every;
    return std::max(watch.next_reread - now, 0.0);
}

void ready(double now) {
    if (watch.notices >= 0 && !read_notices(now, true)) give_up(now);
}

// The files read again: a change is noted when one of them differs from
// what was seen of it last.
void reread(double now) {
    watch.next_reread = now + watch.reread_every;
    // Each directory looked at once a round.
    const std::string *dir = nullptr;
    bool dir_there = false;
    struct stat dir_st {};
    for (Watched &w : watch.files) {
        if (!w.reread) continue;
        if (dir == nullptr || *dir != w.dir) {
            dir = &w.dir;
            dir_there = dos_host().stat_fresh(w.dir.c_str(), &dir_st) == 0;
        }
        Seen seen = look_at(w, dir_there, dir_st);
        if (changed(seen, w.seen)) note(now);
        w.seen = seen;
    }
}

bool hand_over(double now) {
    if (watch.rereading && !watch.pending && may_hand_over() &&
        watch.next_reread > 0 && now >= watch.next_reread)
        reread(now);
    if (!watch.pending || !may_hand_over() || now < due()) return false;
    // What came meanwhile is part of this change: the door reads the files
    // after this.
    if (watch.notices >= 0 && !read_notices(now, false)) give_up(now);
    for (Watched &w : watch.files)
        if (watch.notices >= 0 && w.wd >= 0 && !still_there(w))
            drop_watch(w.wd);
    for (Watched &w : watch.files) {
        if (watch.notices >= 0 && w.wd < 0) arm(w);
        // The door reads the files now: what it reads is what is seen.
        if (w.reread) w.seen = look_at(w);
    }
    if (watch.rereading) watch.next_reread = now + watch.reread_every;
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
    if (watch.keeper_pipe >= 0) {
        ::close(watch.keeper_pipe);
        while (waitpid(watch.keeper, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    watch = Watch{};
}

} // namespace file_watch
