// A table of host calls that passes every call to the system's own and
// makes one of them, the Nth counted from install(), fail as a full disk,
// an I/O error or a refusal does, or come back short. Each call can be
// logged by name, so a first run counts the calls that a later run then
// fails one by one.
#pragma once

#include "dos/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
inline int log_fd = -1; // each call's number and name, one a line
inline bool struck = false;

inline const DosHost &real() {
    return dos_system_host();
}

// Counts a call; true when it is the one to fail with the plan's error.
inline bool strike(const char *name) {
    ++calls;
    bool here = calls == plan.at && plan.fault != Fault::none;
    if (log_fd >= 0) {
        char line[96];
        int n = std::snprintf(line, sizeof line, "%ld %s%s\n", calls, name,
                              here ? " *" : "");
        if (n > 0) (void)!::write(log_fd, line, std::size_t(n));
    }
    if (!here || plan.fault != Fault::error) return false;
    struck = true;
    errno = plan.err;
    return true;
}

// A read or write that the plan makes short moves half the bytes asked.
inline void halve(std::size_t &n) {
    if (plan.fault == Fault::short_call && calls == plan.at && n > 1) {
        n /= 2;
        struck = true;
    }
}

inline int open(const char *path, int flags, mode_t mode) {
    if (strike("open")) return -1;
    return real().open(path, flags, mode);
}
inline int fstat(int fd, struct stat *st) {
    if (strike("fstat")) return -1;
    return real().fstat(fd, st);
}
inline ssize_t read(int fd, void *buf, std::size_t n) {
    if (strike("read")) return -1;
    halve(n);
    return real().read(fd, buf, n);
}
inline ssize_t write(int fd, const void *buf, std::size_t n) {
    if (strike("write")) return -1;
    halve(n);
    return real().write(fd, buf, n);
}
inline ssize_t pwrite(int fd, const void *buf, std::size_t n, off_t offset) {
    if (strike("pwrite")) return -1;
    halve(n);
    return real().pwrite(fd, buf, n, offset);
}
inline int ftruncate(int fd, off_t length) {
    if (strike("ftruncate")) return -1;
    return real().ftruncate(fd, length);
}
inline int close(int fd) {
    // The descriptor goes whatever close says, as on Linux.
    if (strike("close")) {
        int saved = errno;
        real().close(fd);
        errno = saved;
        return -1;
    }
    return real().close(fd);
}
inline int fsync(int fd) {
    if (strike("fsync")) return -1;
    return real().fsync(fd);
}
inline int fchown(int fd, uid_t owner, gid_t group) {
    if (strike("fchown")) return -1;
    return real().fchown(fd, owner, group);
}
inline int fchmod(int fd, mode_t mode) {
    if (strike("fchmod")) return -1;
    return real().fchmod(fd, mode);
}
inline int rename(const char *from, const char *to) {
    if (strike("rename")) return -1;
    return real().rename(from, to);
}
inline int unlink(const char *path) {
    if (strike("unlink")) return -1;
    return real().unlink(path);
}
inline int stat(const char *path, struct stat *st) {
    if (strike("stat")) return -1;
    return real().stat(path, st);
}
inline int lstat(const char *path, struct stat *st) {
    if (strike("lstat")) return -1;
    return real().lstat(path, st);
}
inline int chdir(const char *path) {
    if (strike("chdir")) return -1;
    return real().chdir(path);
}
inline bool list(const char *dir, void (*each)(const char *, void *),
                 void *context) {
    if (strike("list")) return false;
    return real().list(dir, each, context);
}
inline bool getcwd(std::string &path) {
    if (strike("getcwd")) return false;
    return real().getcwd(path);
}
inline bool realpath(const char *path, std::string &canonical) {
    if (strike("realpath")) return false;
    return real().realpath(path, canonical);
}
inline int inotify_init1(int flags) {
    if (strike("inotify_init1")) return -1;
    return real().inotify_init1(flags);
}
inline int inotify_add_watch(int fd, const char *path, std::uint32_t mask) {
    if (strike("inotify_add_watch")) return -1;
    return real().inotify_add_watch(fd, path, mask);
}
inline int inotify_rm_watch(int fd, int wd) {
    if (strike("inotify_rm_watch")) return -1;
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
        .write = faulty::write,
        .pwrite = faulty::pwrite,
        .ftruncate = faulty::ftruncate,
        .close = faulty::close,
        .fsync = faulty::fsync,
        .fchown = faulty::fchown,
        .fchmod = faulty::fchmod,
        .rename = faulty::rename,
        .unlink = faulty::unlink,
        .stat = faulty::stat,
        .lstat = faulty::lstat,
        .chdir = faulty::chdir,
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
