// A drive C: kept in memory for fuzz targets that read the board's files:
// the DOS layer's host calls are swapped for a small in-memory file tree, so
// an input is written, found case-blind and read without a system call.
#pragma once

#include "dos/dos.h"
#include "dos/host.h"
#include "dos/notice.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The drive is the harness, not the code under test: it is built without
// coverage or sanitizer checks, so the fuzzer spends its time, and finds
// its features, in the DOS layer and the door.
#if defined(__clang__)
#define MEMDRIVE_PLAIN                                                         \
    __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define MEMDRIVE_PLAIN
#endif

namespace memdrive {

// A handful of entries, searched in order: faster than any map at this size,
// and a lookup allocates nothing.
// Entries are kept once made and only marked gone, and their buffers are
// reused: an input then allocates about as much as it frees, which spares
// the fuzzer's leak check.
struct Entry {
    std::string path;
    bool dir = false;
    std::string bytes;
    bool gone = false;
};

struct OpenFile {
    int fd = -1;
    std::size_t entry = 0;
    std::size_t pos = 0;
};

MEMDRIVE_PLAIN inline std::vector<Entry> &tree() {
    static std::vector<Entry> t;
    return t;
}
MEMDRIVE_PLAIN inline std::vector<OpenFile> &files() {
    static std::vector<OpenFile> f;
    return f;
}
MEMDRIVE_PLAIN inline std::string &cwd() {
    static std::string c = "/";
    return c;
}

// Compared by hand: a memcmp would go through the sanitizer's interceptor
// and the fuzzer's comparison hook on every lookup.
MEMDRIVE_PLAIN inline bool same(const std::string &a, const char *b,
                                std::size_t len) {
    if (a.size() != len) return false;
    const char *d = a.data();
    for (std::size_t i = 0; i < len; ++i)
        if (d[i] != b[i]) return false;
    return true;
}

MEMDRIVE_PLAIN inline Entry *find(const char *path, std::size_t len) {
    for (Entry &e : tree())
        if (!e.gone && same(e.path, path, len)) return &e;
    return nullptr;
}
MEMDRIVE_PLAIN inline Entry *find(const char *path) {
    return find(path, std::strlen(path));
}

// An entry for a new file: one that is gone is used again.
MEMDRIVE_PLAIN inline Entry *make(const char *path) {
    for (Entry &e : tree())
        if (e.gone) {
            e.path = path;
            e.bytes.clear();
            e.gone = false;
            return &e;
        }
    tree().push_back(Entry{path, false, {}, false});
    return &tree().back();
}

MEMDRIVE_PLAIN inline int fail(int e) {
    errno = e;
    return -1;
}

MEMDRIVE_PLAIN inline void fill(struct stat *st, const Entry &e) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = e.dir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    st->st_size = static_cast<off_t>(e.bytes.size());
}

MEMDRIVE_PLAIN inline OpenFile *open_file(int fd) {
    for (OpenFile &f : files())
        if (f.fd == fd) return &f;
    return nullptr;
}

MEMDRIVE_PLAIN inline int open(const char *path, int flags, mode_t) {
    Entry *e = find(path);
    if (!e) {
        const char *slash = std::strrchr(path, '/');
        std::size_t plen = slash == path ? 1 : std::size_t(slash - path);
        Entry *parent = find(path, plen);
        if (!(flags & O_CREAT) || !parent || !parent->dir) return fail(ENOENT);
        e = make(path);
    }
    static int next = 1000;
    files().push_back(
        OpenFile{next, std::size_t(e - tree().data()), std::size_t(0)});
    return next++;
}

MEMDRIVE_PLAIN inline int fstat(int fd, struct stat *st) {
    OpenFile *f = open_file(fd);
    if (!f) return fail(EBADF);
    fill(st, tree()[f->entry]);
    return 0;
}

MEMDRIVE_PLAIN inline ssize_t read(int fd, void *buf, std::size_t n) {
    OpenFile *f = open_file(fd);
    if (!f) return fail(EBADF);
    const std::string &b = tree()[f->entry].bytes;
    std::size_t take = f->pos < b.size() ? std::min(n, b.size() - f->pos) : 0;
    std::memcpy(buf, b.data() + f->pos, take);
    f->pos += take;
    return static_cast<ssize_t>(take);
}

MEMDRIVE_PLAIN inline ssize_t write(int fd, const void *buf, std::size_t n) {
    OpenFile *f = open_file(fd);
    if (!f) return fail(EBADF);
    std::string &b = tree()[f->entry].bytes;
    if (b.size() < f->pos) b.resize(f->pos);
    b.replace(f->pos, std::min(n, b.size() - f->pos),
              static_cast<const char *>(buf), n);
    f->pos += n;
    return static_cast<ssize_t>(n);
}

MEMDRIVE_PLAIN inline ssize_t pread(int fd, void *buf, std::size_t n,
                                    off_t at) {
    OpenFile *f = open_file(fd);
    if (!f || at < 0) return fail(f ? EINVAL : EBADF);
    const std::string &b = tree()[f->entry].bytes;
    std::size_t from = static_cast<std::size_t>(at);
    std::size_t take = from < b.size() ? std::min(n, b.size() - from) : 0;
    std::memcpy(buf, b.data() + from, take);
    return static_cast<ssize_t>(take);
}

MEMDRIVE_PLAIN inline ssize_t pwrite(int fd, const void *buf, std::size_t n,
                                     off_t at) {
    OpenFile *f = open_file(fd);
    if (!f || at < 0) return fail(f ? EINVAL : EBADF);
    std::string &b = tree()[f->entry].bytes;
    std::size_t from = static_cast<std::size_t>(at);
    if (b.size() < from + n) b.resize(from + n);
    b.replace(from, n, static_cast<const char *>(buf), n);
    return static_cast<ssize_t>(n);
}

// One process alone on the drive: every lock is granted, and a lock asked
// about is free.
MEMDRIVE_PLAIN inline int lock(int fd, int cmd, struct flock *fl) {
    if (!open_file(fd)) return fail(EBADF);
    if (cmd == F_GETLK || cmd == F_OFD_GETLK) fl->l_type = F_UNLCK;
    return 0;
}

MEMDRIVE_PLAIN inline int flock(int fd, int) {
    return open_file(fd) ? 0 : fail(EBADF);
}

// A second name is a copy: nothing here writes a file after linking it.
MEMDRIVE_PLAIN inline int link(const char *from, const char *to) {
    Entry *e = find(from);
    if (!e || e->dir) return fail(e ? EPERM : ENOENT);
    if (find(to)) return fail(EEXIST);
    std::string bytes = e->bytes;
    make(to)->bytes = std::move(bytes);
    return 0;
}

MEMDRIVE_PLAIN inline int unlink(const char *path) {
    Entry *e = find(path);
    if (!e || e->dir) return fail(e ? EISDIR : ENOENT);
    e->gone = true;
    return 0;
}

MEMDRIVE_PLAIN inline int ftruncate(int fd, off_t length) {
    OpenFile *f = open_file(fd);
    if (!f) return fail(EBADF);
    tree()[f->entry].bytes.resize(static_cast<std::size_t>(length));
    return 0;
}

MEMDRIVE_PLAIN inline int close(int fd) {
    auto &all = files();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].fd == fd) {
            all.erase(all.begin() + long(i));
            return 0;
        }
    return fail(EBADF);
}

MEMDRIVE_PLAIN inline int stat(const char *path, struct stat *st) {
    Entry *e = find(path);
    if (!e) return fail(ENOENT);
    fill(st, *e);
    return 0;
}

MEMDRIVE_PLAIN inline int chdir(const char *path) {
    Entry *e = find(path);
    if (!e || !e->dir) return fail(ENOTDIR);
    cwd() = path;
    return 0;
}

MEMDRIVE_PLAIN inline bool
list(const char *dir, void (*each)(const char *, void *), void *context) {
    Entry *d = find(dir);
    if (!d || !d->dir) return false;
    std::size_t n = d->path.size();
    for (const Entry &e : tree())
        if (!e.gone && e.path.size() > n + 1 &&
            e.path.compare(0, n, d->path) == 0 && e.path[n] == '/' &&
            e.path.find('/', n + 1) == std::string::npos)
            each(e.path.c_str() + n + 1, context);
    return true;
}

MEMDRIVE_PLAIN inline bool getcwd(std::string &path) {
    path = cwd();
    return true;
}

MEMDRIVE_PLAIN inline bool realpath(const char *path, std::string &canonical) {
    if (!find(path)) return false;
    canonical = path;
    return true;
}

} // namespace memdrive

// Drive C: in memory at its root, made once per process. The notices of
// the DOS layer and the kit's readers are dropped: a reader that complains
// about every input would otherwise write a line per input.
inline const char *fuzz_drive() {
    static const char *const root = [] {
        DosHost &h = dos_host();
        h.open = memdrive::open;
        h.fstat = memdrive::fstat;
        h.read = memdrive::read;
        h.write = memdrive::write;
        h.pread = memdrive::pread;
        h.pwrite = memdrive::pwrite;
        h.lock = memdrive::lock;
        h.flock = memdrive::flock;
        h.link = memdrive::link;
        h.unlink = memdrive::unlink;
        h.ftruncate = memdrive::ftruncate;
        h.close = memdrive::close;
        h.stat = memdrive::stat;
        h.lstat = memdrive::stat;
        h.stat_fresh = memdrive::stat;
        // Every directory of the drive in memory is on a local disk.
        h.statfs = [](const char *, struct statfs *st) {
            *st = {};
            return 0;
        };
        h.chdir = memdrive::chdir;
        h.list = memdrive::list;
        h.getcwd = memdrive::getcwd;
        h.realpath = memdrive::realpath;
        memdrive::tree().reserve(32);
        // Short paths: the DOS layer's strings stay within their own
        // storage and allocate nothing.
        for (const char *dir : {"/", "/m"})
            memdrive::tree().push_back(memdrive::Entry{dir, true, {}, false});
        setenv("DOOR_DRIVE_C", "/m", 1);
        dos_reset();
        if (dos_setdrive(3) != 0 || dos_chdir("\\") != 0) std::abort();
        dos_set_notice_sink(nullptr);
        return "/m";
    }();
    return root;
}

// The files of the last input gone, so each input starts from the same
// empty drive.
MEMDRIVE_PLAIN inline void fuzz_clear() {
    fuzz_drive();
    for (memdrive::Entry &e : memdrive::tree())
        if (!e.dir) e.gone = true;
}

MEMDRIVE_PLAIN inline void fuzz_put(const char *name, const unsigned char *data,
                                    std::size_t size) {
    char path[64];
    std::snprintf(path, sizeof path, "%s/%s", fuzz_drive(), name);
    memdrive::Entry *e = memdrive::find(path);
    if (!e) e = memdrive::make(path);
    e->bytes.assign(reinterpret_cast<const char *>(data), data ? size : 0);
}
