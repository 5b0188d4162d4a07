// The host calls the DOS layer makes, in one table: every file the door and
// the kit open, read, write, replace, look at or watch goes through it. Tests
// may swap it for a drive kept in memory (the fuzz targets do, to read the
// board's files at speed) or make one call of it fail; each call keeps its
// POSIX meaning and errno.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <sys/statfs.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct DosHost {
    int (*open)(const char *path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat *st);
    ssize_t (*read)(int fd, void *buf, std::size_t n);
    ssize_t (*pread)(int fd, void *buf, std::size_t n, off_t offset);
    ssize_t (*write)(int fd, const void *buf, std::size_t n);
    ssize_t (*pwrite)(int fd, const void *buf, std::size_t n, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*close)(int fd);
    int (*fsync)(int fd);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    // Record locks, fcntl(fd, cmd, lock): F_SETLK, F_SETLKW, F_GETLK and
    // their open-file-description forms (F_OFD_SETLK ...).
    int (*lock)(int fd, int cmd, struct flock *lock);
    // Whole-file locks.
    int (*flock)(int fd, int operation);
    int (*rename)(const char *from, const char *to);
    int (*link)(const char *from, const char *to);
    int (*unlink)(const char *path);
    int (*stat)(const char *path, struct stat *st);
    int (*lstat)(const char *path, struct stat *st);
    // stat asked of the filesystem itself, past the attributes this
    // machine keeps of a network file (statx with AT_STATX_FORCE_SYNC).
    int (*stat_fresh)(const char *path, struct stat *st);
    int (*chdir)(const char *path);
    // The filesystem a path is on.
    int (*statfs)(const char *path, struct statfs *st);
    // Calls each(name, context) for the entries of a directory except "."
    // and ".."; false when it cannot be read.
    bool (*list)(const char *dir, void (*each)(const char *name, void *context),
                 void *context);
    // The process's working directory; false when it has none.
    bool (*getcwd)(std::string &path);
    // The canonical form of a path; false when it does not resolve.
    bool (*realpath)(const char *path, std::string &canonical);
    // Change notices for files (Linux inotify): a descriptor that reads as
    // events, a directory or file added to it, a watch taken off.
    int (*inotify_init1)(int flags);
    int (*inotify_add_watch)(int fd, const char *path, std::uint32_t mask);
    int (*inotify_rm_watch)(int fd, int wd);
};

// The table in use: the system's own calls unless a test put others in.
DosHost &dos_host();
// The system's own calls, to put back.
const DosHost &dos_system_host();

// Called when the system's own open of a file or directory fails for want
// of a descriptor (EMFILE, ENFILE): every later file would fail as well,
// for no fault of the board's files. Null (the start) lets the call fail.
void dos_on_no_descriptor(void (*fail)());
