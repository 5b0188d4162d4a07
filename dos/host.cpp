/*
 * Fills a table of function pointers with the system's calls and hands out a changeable copy,
 * through which the DOS layer reaches files. Most entries are the POSIX calls themselves; small
 * wrappers stand where the table needs another signature, a std::string result or extra work on
 * failure. Opening a file or listing a directory also reports a lack of descriptors to a function
 * the program may set. The table in use and that function are process-wide state, changed here
 * without a lock.
 */
#include "dos/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

void (*no_descriptor)() = nullptr;

// The system has no descriptor to give (the process's limit of open files,
// or the system's): the program is told, and may end there.
void check_descriptors() {
    // Reads errno, so it must run straight after the failed call, before anything else can change
    // it.
    if ((errno == EMFILE || errno == ENFILE) && no_descriptor) no_descriptor();
}

bool list_dir(const char *dir, void (*each)(const char *, void *),
              void *context) {
    DIR *d = opendir(dir);
    if (d == nullptr) {
        check_descriptors();
        return false;
    }
    // The name belongs to the directory stream and may be overwritten by the next readdir, so a
    // callback that keeps it must copy it.
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 &&
            std::strcmp(e->d_name, "..") != 0)
            each(e->d_name, context);
    }
    closedir(d);
    return true;
}

bool current_dir(std::string &path) {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return false;
    path = buf;
    return true;
}

bool canonical(const char *path, std::string &out) {
    // realpath writes up to PATH_MAX bytes into a buffer it is given, so a smaller one could
    // overflow.
    char buf[PATH_MAX];
    if (::realpath(path, buf) == nullptr) return false;
    out = buf;
    return true;
}

int open_file(const char *path, int flags, mode_t mode) {
    int fd = ::open(path, flags, mode);
    if (fd < 0) check_descriptors();
    return fd;
}

// Follows symbolic links, as stat does. On failure *st is left untouched and errno is statx's.
int fresh_stat(const char *path, struct stat *st) {
    struct statx sx;
    if (::statx(AT_FDCWD, path, AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) !=
        0)
        return -1;
    *st = {};
    // statx gives the device as two numbers; joined, they compare equal to the st_dev of a plain
    // stat. Fields not copied here, such as st_atim and st_blocks, stay zero.
    st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->st_ino = sx.stx_ino;
    st->st_mode = sx.stx_mode;
    st->st_nlink = sx.stx_nlink;
    st->st_uid = sx.stx_uid;
    st->st_gid = sx.stx_gid;
    st->st_size = static_cast<off_t>(sx.stx_size);
    st->st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec),
                   static_cast<long>(sx.stx_mtime.tv_nsec)};
    st->st_ctim = {static_cast<time_t>(sx.stx_ctime.tv_sec),
                   static_cast<long>(sx.stx_ctime.tv_nsec)};
    return 0;
}

// fcntl is variadic, so its address does not fit the table's fixed signature.
int record_lock(int fd, int cmd, struct flock *lock) {
    return ::fcntl(fd, cmd, lock);
}

int watch_file(int fd, const char *path, std::uint32_t mask) {
    return ::inotify_add_watch(fd, path, mask);
}

const DosHost system_host = {
    .open = open_file,
    .fstat = ::fstat,
    .read = ::read,
    .pread = ::pread,
    .write = ::write,
    .pwrite = ::pwrite,
    .ftruncate = ::ftruncate,
    .close = ::close,
    .fsync = ::fsync,
    .fchown = ::fchown,
    .fchmod = ::fchmod,
    .lock = record_lock,
    .flock = ::flock,
    .rename = ::rename,
    .link = ::link,
    .unlink = ::unlink,
    .stat = ::stat,
    .lstat = ::lstat,
    .stat_fresh = fresh_stat,
    .chdir = ::chdir,
    .statfs = ::statfs,
    .list = list_dir,
    .getcwd = current_dir,
    .realpath = canonical,
    .inotify_init1 = ::inotify_init1,
    .inotify_add_watch = watch_file,
    .inotify_rm_watch = ::inotify_rm_watch,
};

// A copy, so replacing entries here leaves system_host intact to restore from.
DosHost host = system_host;

} // namespace

DosHost &dos_host() {
    return host;
}

const DosHost &dos_system_host() {
    return system_host;
}

void dos_on_no_descriptor(void (*fail)()) {
    no_descriptor = fail;
}
