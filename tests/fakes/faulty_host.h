// A table of host calls that passes every call to the system's own and
// makes one of them, the Nth counted from install(), fail as a full disk,
// an I/O error or a refusal does, or come back short. Each call can be
// logged by name with what it names, so a first run counts the calls (and
// tells which file each reaches) that a later run then fails one by one.
#pragma once

#include "dos/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace faulty {

enum class Fault {
    none,
    error,      // the call fails with `err`
    short_call, // a read or write moves half the bytes asked for
};

struct Plan {
    long at = 0; // the call that fails, counting from 1; 0: none
    Fault fault = Fault::none;
    int err = EIO;
};

inline Plan plan;
inline long calls = 0;
inline int log_fd = -1; // each call, one a line (see note)
inline bool struck = false;

inline const DosHost &real() {
    return dos_system_host();
}

// Logs call `at`: its number, its name, what it names (a path, or a
// descriptor as "fd=N") and, when it is the one struck, a star.
inline void note(long at, const char *name, const char *what, bool here) {
    if (log_fd < 0) return;
    int saved = errno;
    char line[PATH_MAX + 128];
    int n = std::snprintf(line, sizeof line, "%ld %s%s%s%s\n", at, name,
                          what[0] ? " " : "", what, here ? " *" : "");
    if (n > 0)
        (void)!::write(log_fd, line, std::min(std::size_t(n), sizeof line - 1));
    errno = saved;
}

// Counts a call; true when it is the plan's.
inline bool due() {
    ++calls;
    return calls == plan.at && plan.fault != Fault::none;
}

// True, with the plan's errno, when the call `here` fails outright.
inline bool fails(bool here) {
    if (!here || plan.fault != Fault::error) return false;
    struck = true;
    errno = plan.err;
    return true;
}

// Counts and logs a call; true when it is to fail with the plan's error.
inline bool strike(const char *name, const char *what = "") {
    bool here = due();
    note(calls, name, what, here);
    return fails(here);
}

inline bool strike(const char *name, int fd) {
    char what[24];
    std::snprintf(what, sizeof what, "fd=%d", fd);
    return strike(name, what);
}

// A read or write that the plan makes short moves half the bytes asked.
inline void halve(std::size_t &n) {
    if (plan.fault == Fault::short_call && calls == plan.at && n > 1) {
        n /= 2;
        struck = true;
    }
}

// An open is logged once it is done, with the descriptor it gave as
// "=N", so a run can tell which file each later call reaches.
inline int open(const char *path, int flags, mode_t mode) {
    bool here = due();
    long at = calls;
    int fd = fails(here) ? -1 : real().open(path, flags, mode);
    std::string what = std::string(path) + " =" + std::to_string(fd);
    note(at, "open", what.c_str(), here);
    return fd;
}
inline int fstat(int fd, struct stat *st) {
    if (strike("fstat", fd)) return -1;
    return real().fstat(fd, st);
}
inline ssize_t read(int fd, void *buf, std::size_t n) {
    if (strike("read", fd)) return -1;
    halve(n);
    return real().read(fd, buf, n);
}
inline ssize_t pread(int fd, void *buf, std::size_t n, off_t offset) {
    if (strike("pread", fd)) return -1;
    halve(n);
    return real().pread(fd, buf, n, offset);
}
inline ssize_t write(int fd, const void *buf, std::size_t n) {
    if (strike("write", fd)) return -1;
    halve(n);
    return real().write(fd, buf, n);
}
inline ssize_t pwrite(int fd, const void *buf, std::size_t n, off_t offset) {
    if (strike("pwrite", fd)) return -1;
    halve(n);
    return real().pwrite(fd, buf, n, offset);
}
inline int ftruncate(int fd, off_t length) {
    if (strike("ftruncate", fd)) return -1;
    return real().ftruncate(fd, length);
}
inline int close(int fd) {
    // The descriptor goes whatever close says, as on Linux.
    if (strike("close", fd)) {
        int saved = errno;
        real().close(fd);
        errno = saved;
        return -1;
    }
    return real().close(fd);
}
inline int fsync(int fd) {
    if (strike("fsync", fd)) return -1;
    return real().fsync(fd);
}
inline int fchown(int fd, uid_t owner, gid_t group) {
    if (strike("fchown", fd)) return -1;
    return real().fchown(fd, owner, group);
}
inline int fchmod(int fd, mode_t mode) {
    if (strike("fchmod", fd)) return -1;
    return real().fchmod(fd, mode);
}
inline int lock(int fd, int cmd, struct flock *fl) {
    if (strike("lock", fd)) return -1;
    return real().lock(fd, cmd, fl);
}
inline int flock(int fd, int operation) {
    if (strike("flock", fd)) return -1;
    return real().flock(fd, operation);
}
inline int link(const char *from, const char *to) {
    if (strike("link", from)) return -1;
    return real().link(from, to);
}
inline int rename(const char *from, const char *to) {
    if (strike("rename", from)) return -1;
    return real().rename(from, to);
}
inline int unlink(const char *path) {
    if (strike("unlink", path)) return -1;
    return real().unlink(path);
}
inline int stat(const char *path, struct stat *st) {
    if (strike("stat", path)) return -1;
    return real().stat(path, st);
}
inline int lstat(const char *path, struct stat *st) {
    if (strike("lstat", path)) return -1;
    return real().lstat(path, st);
}
inline int chdir(const char *path) {
    if (strike("chdir", path)) return -1;
    return real().chdir(path);
}
inline int stat_fresh(const char *path, struct stat *st) {
    if (strike("stat_fresh", path)) return -1;
    return real().stat_fresh(path, st);
}
inline int statfs(const char *path, struct statfs *st) {
    if (strike("statfs", path)) return -1;
    return real().statfs(path, st);
}
inline bool list(const char *dir, void (*each)(const char *, void *),
                 void *context) {
    if (strike("list", dir)) return false;
    return real().list(dir, each, context);
}
inline bool getcwd(std::string &path) {
    if (strike("getcwd")) return false;
    return real().getcwd(path);
}
inline bool realpath(const char *path, std::string &canonical) {
    if (strike("realpath", path)) return false;
    return real().realpath(path, canonical);
}
inline int inotify_init1(int flags) {
    if (strike("inotify_init1")) return -1;
    return real().inotify_init1(flags);
}
inline int inotify_add_watch(int fd, const char *path, std::uint32_t mask) {
    if (strike("inotify_add_watch", path)) return -1;
    return real().inotify_add_watch(fd, path, mask);
}
inline int inotify_rm_watch(int fd, int wd) {
    if (strike("inotify_rm_watch", fd)) return -1;
    return real().inotify_rm_watch(fd, wd);
}

// Puts the counting table in, with `p` to strike; the count starts again.
inline void install(const Plan &p) {
    plan = p;
    calls = 0;
    struck = false;
    dos_host() = DosHost{
        .open = faulty::open,
        .fstat = faulty::fstat,
        .read = faulty::read,
        .pread = faulty::pread,
        .write = faulty::write,
        .pwrite = faulty::pwrite,
        .ftruncate = faulty::ftruncate,
        .close = faulty::close,
        .fsync = faulty::fsync,
        .fchown = faulty::fchown,
        .fchmod = faulty::fchmod,
        .lock = faulty::lock,
        .flock = faulty::flock,
        .rename = faulty::rename,
        .link = faulty::link,
        .unlink = faulty::unlink,
        .stat = faulty::stat,
        .lstat = faulty::lstat,
        .stat_fresh = faulty::stat_fresh,
        .chdir = faulty::chdir,
        .statfs = faulty::statfs,
        .list = faulty::list,
        .getcwd = faulty::getcwd,
        .realpath = faulty::realpath,
        .inotify_init1 = faulty::inotify_init1,
        .inotify_add_watch = faulty::inotify_add_watch,
        .inotify_rm_watch = faulty::inotify_rm_watch,
    };
}

inline void uninstall() {
    dos_host() = dos_system_host();
    plan = Plan{};
}

} // namespace faulty
