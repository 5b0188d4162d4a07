// Open files: binary files byte for byte, DOS text files with CR LF line
// ends and a Ctrl-Z end mark.
#include "dos/dos.h"
#include "dos/host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct DosFile {
    int fd = -1;
    DosMode mode = DosMode::read_binary;
    // Read ahead for dos_getc, made on its first use: record files are read
    // with one dos_read straight into the caller's buffer.
    std::unique_ptr<char[]> buf;
    std::size_t pos = 0;
    std::size_t len = 0;
    std::size_t left = 0; // bytes the file may still give (the read limit)
    int pushed[2];        // put back by dos_ungetc, last one on top
    int npushed = 0;
    bool at_end = false; // end of file, a read error, or Ctrl-Z
    bool failed = false; // a write did not reach the file
    // Writing: the new file beside, and the name it takes at close; or,
    // written over in place, the bytes written so far (its new length).
    std::string temp;
    std::string target;
    bool in_place = false;
    off_t written = 0;
    // new_text: the empty file the new one replaces, held under an
    // exclusive flock until then; -1 when there was none, and the new file
    // is linked to the name, which fails if another took it first.
    int held = -1;
};

namespace {

constexpr std::size_t buffer_size = 4096;

bool reading(const DosFile *f) {
    return f->mode == DosMode::read_binary || f->mode == DosMode::read_text;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An exclusive flock, waited for a second at most: another program holds
// it only while it fills the file.
bool lock_briefly(int fd) {
    for (int tries = 0; tries < 100; ++tries) {
        if (dos_host().flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        struct timespec pause {
            0, 10 * 1000 * 1000
        };
        nanosleep(&pause, nullptr);
    }
    errno = EWOULDBLOCK;
    return false;
}

// new_text: true when no file is at `host` (`held` -1), or an empty one,
// then held under an exclusive flock in `held` and seen still empty and
// still at that name once held. A file holding bytes: false, EEXIST.
bool hold_if_empty(const std::string &host, int &held) {
    const DosHost &h = dos_host();
    held = -1;
    for (int tries = 0; tries < 3; ++tries) {
        struct stat seen;
        if (h.lstat(host.c_str(), &seen) != 0) return errno == ENOENT;
        // Not a regular file: refused where the new file is made.
        if (!S_ISREG(seen.st_mode)) return true;
        if (seen.st_size > 0) {
            errno = EEXIST;
            return false;
        }
        struct stat then, now;
        int fd =
            dos_open_regular(host.c_str(), O_RDONLY | O_NOFOLLOW, 0, &then);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            return false;
        }
        if (!lock_briefly(fd)) {
            int saved = errno;
            h.close(fd);
            errno = saved;
            return false;
        }
        if (h.fstat(fd, &then) == 0 && h.lstat(host.c_str(), &now) == 0 &&
            same_file(then, now) && now.st_size == 0) {
            held = fd;
            return true;
        }
        // Filled or replaced while this waited: looked at again.
        h.close(fd);
    }
    errno = EEXIST;
    return false;
}

// The new file takes the name: over the old one, or where there was none
// by a link, which another program's file made meanwhile refuses (EEXIST).
// A filesystem without links gets the rename.
bool take_name(const DosFile *f) {
    const DosHost &h = dos_host();
    if (f->mode != DosMode::new_text || f->held >= 0)
        return h.rename(f->temp.c_str(), f->target.c_str()) == 0;
    if (h.link(f->temp.c_str(), f->target.c_str()) == 0) {
        h.unlink(f->temp.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return false;
    return h.rename(f->temp.c_str(), f->target.c_str()) == 0;
}

// One read of at most n bytes, and never past the file's read limit.
long read_retry(DosFile *f, void *buf, std::size_t n) {
    n = std::min(n, f->left);
    if (n == 0) return 0;
    for (;;) {
        ssize_t got = dos_host().read(f->fd, buf, n);
        if (got >= 0) {
            f->left -= std::size_t(got);
            return got;
        }
        if (errno != EINTR) return got;
    }
}

// The next byte of the file, untranslated, or -1.
int next_byte(DosFile *f) {
    if (f->pos == f->len) {
        if (f->at_end) return -1;
        if (!f->buf) f->buf.reset(new char[buffer_size]);
        long got = read_retry(f, f->buf.get(), buffer_size);
        if (got <= 0) {
            f->at_end = true;
            return -1;
        }
        f->pos = 0;
        f->len = std::size_t(got);
    }
    return static_cast<unsigned char>(f->buf[f->pos++]);
}

// A file about to be written: a regular file or none (a link, a FIFO or a
// directory in its place refuses, so a page file cannot be turned into a
// way to overwrite a file elsewhere). `old` gets the file's status when
// there is one.
bool writable_place(const std::string &host, struct stat &old, bool &exists) {
    exists = dos_host().lstat(host.c_str(), &old) == 0;
    if (!exists) return errno == ENOENT;
    if (S_ISREG(old.st_mode)) return true;
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
}

// The old file itself, opened to be written over from its start: the one
// lstat found (not a link, nor another file put in its place since).
int open_in_place(const std::string &host, const struct stat &old) {
    struct stat now;
    int fd = dos_open_regular(host.c_str(), O_WRONLY | O_NOFOLLOW, 0, &now);
    if (fd < 0) return -1;
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
        dos_host().close(fd);
        return -1;
    }
    return fd;
}

// The file a write open fills: a new one beside `host` with the old file's
// owner, group and mode where there is one. Where the owner cannot be
// given (the door runs as another user than the board's), the old file is
// written over in place (`in_place`), which keeps its owner, group, mode
// and links; where even that is not allowed, the new file keeps the group
// at least, so a board that reads it through its group still can.
int open_beside(const std::string &host, std::string &temp, bool &in_place) {
    const DosHost &h = dos_host();
    struct stat old;
    bool exists;
    in_place = false;
    if (!writable_place(host, old, exists)) return -1;
    int fd = dos_create_beside(host, exists ? 0600 : 0666, temp);
    if (fd < 0 || !exists) return fd;
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        h.fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (old.st_uid != ::geteuid()) {
            int over = open_in_place(host, old);
            if (over >= 0) {
                h.close(fd);
                h.unlink(temp.c_str());
                temp.clear();
                in_place = true;
                return over;
            }
        }
        if (old.st_gid != ::getegid())
            (void)h.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: a change of owner may clear mode bits.
    if (h.fchmod(fd, old.st_mode & 07777) != 0) {
        int saved = errno;
        h.close(fd);
        h.unlink(temp.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

// Reads never wait: only regular files open.
DosFile *open_limited(const char *name, DosMode mode, std::size_t limit) {
    bool write = mode != DosMode::read_binary && mode != DosMode::read_text;
    std::string host;
    if (!dos_resolve(name, write, host)) return nullptr;
    std::string temp;
    bool in_place = false;
    int held = -1;
    if (mode == DosMode::new_text && !hold_if_empty(host, held)) return nullptr;
    int fd = write ? open_beside(host, temp, in_place)
                   : dos_open_regular(host.c_str(), O_RDONLY);
    if (fd < 0) {
        if (held >= 0) {
            int saved = errno;
            dos_host().close(held);
            errno = saved;
        }
        return nullptr;
    }
    auto *f = new DosFile;
    f->fd = fd;
    f->mode = mode;
    f->left = limit;
    if (write) {
        f->temp = std::move(temp);
        f->target = std::move(host);
        f->in_place = in_place;
        f->held = held;
    }
    return f;
}

} // namespace

DosFile *dos_open(const char *name, DosMode mode) {
    return open_limited(name, mode, dos_read_limit);
}

bool dos_read_file(const char *name, std::size_t limit, std::string &bytes,
                   DosMode mode) {
    bytes.clear();
    if (mode != DosMode::read_binary && mode != DosMode::read_text)
        return false;
    DosFile *f = open_limited(name, mode, limit);
    if (f == nullptr) return false;
    char chunk[4096];
    long got;
    while ((got = dos_read(f, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, std::size_t(got));
    dos_close(f);
    if (got < 0) bytes.clear();
    return got == 0;
}

long dos_read(DosFile *f, void *buf, std::size_t n) {
    if (f == nullptr || !reading(f)) return -1;
    auto *out = static_cast<unsigned char *>(buf);
    if (f->mode == DosMode::read_text) {
        std::size_t got = 0;
        int c;
        while (got < n && (c = dos_getc(f)) != -1)
            out[got++] = (unsigned char)c;
        return long(got);
    }
    // Bytes already taken in by dos_getc come first, as a short read.
    std::size_t got = 0;
    while (f->npushed > 0 && got < n)
        out[got++] = (unsigned char)f->pushed[--f->npushed];
    std::size_t take = std::min(n - got, f->len - f->pos);
    if (take > 0) std::memcpy(out + got, f->buf.get() + f->pos, take);
    f->pos += take;
    got += take;
    if (got > 0 || n == 0) return long(got);
    return read_retry(f, buf, n);
}

int dos_getc(DosFile *f) {
    if (f == nullptr || !reading(f)) return -1;
    if (f->npushed > 0) return f->pushed[--f->npushed];
    if (f->mode == DosMode::read_binary) return next_byte(f);
    for (;;) {
        int c = next_byte(f);
        if (c == '\r') continue;
        if (c == (unsigned char)dos_end_mark) {
            // Nothing after the end mark counts, even if more follows.
            f->at_end = true;
            f->pos = f->len;
            return -1;
        }
        return c;
    }
}

std::string_view dos_text_body(std::string_view bytes) {
    return bytes.substr(0, bytes.find(dos_end_mark));
}

std::string dos_text(std::string_view bytes) {
    std::string_view body = dos_text_body(bytes);
    std::string text;
    text.reserve(body.size());
    for (std::size_t from = 0; from < body.size();) {
        std::size_t cr = std::min(body.find('\r', from), body.size());
        text.append(body.substr(from, cr - from));
        from = cr + 1;
    }
    return text;
}

void dos_ungetc(DosFile *f, int c) {
    if (f != nullptr && c >= 0 && f->npushed < 2)
        f->pushed[f->npushed++] = c & 0xff;
}

int dos_write(DosFile *f, const void *buf, std::size_t n) {
    if (f == nullptr || reading(f)) return -1;
    const char *p = static_cast<const char *>(buf);
    bool ok = true;
    if (f->mode == DosMode::write_binary) {
        ok = dos_write_all(f->fd, p, n);
        f->written += static_cast<off_t>(n);
    } else {
        std::string out;
        out.reserve(n + n / 8);
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == '\n') out += '\r';
            out += p[i];
        }
        ok = dos_write_all(f->fd, out.data(), out.size());
        f->written += static_cast<off_t>(out.size());
    }
    if (!ok) f->failed = true;
    return ok ? 0 : -1;
}

int dos_close(DosFile *f) {
    if (f == nullptr) return -1;
    const DosHost &h = dos_host();
    // A write that failed earlier still fails the close, so a caller that
    // checks only here learns that the file is incomplete.
    bool ok = !f->failed;
    // Written over in place: what is left of the old file after the new
    // bytes goes.
    if (f->in_place && ok && h.ftruncate(f->fd, f->written) != 0) ok = false;
    if ((!f->temp.empty() || f->in_place) && ok && h.fsync(f->fd) != 0)
        ok = false;
    if (h.close(f->fd) != 0 && errno != EINTR) ok = false;
    if (!f->temp.empty()) {
        if (ok && !take_name(f)) ok = false;
        int saved = errno;
        if (!ok) h.unlink(f->temp.c_str());
        errno = saved;
    }
    // The old empty file is let go once the new one has its name.
    if (f->held >= 0) {
        int saved = errno;
        h.close(f->held);
        errno = saved;
    }
    delete f;
    return ok ? 0 : -1;
}

bool dos_write_all(int fd, const void *bytes, std::size_t n) {
    const char *p = static_cast<const char *>(bytes);
    while (n > 0) {
        ssize_t put = dos_host().write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return false;
        }
        p += put;
        n -= std::size_t(put);
    }
    return true;
}

bool dos_read_host_file(const std::string &path, std::size_t limit,
                        std::string &bytes, struct stat *st) {
    const DosHost &h = dos_host();
    bytes.clear();
    struct stat own {};
    struct stat &s = st ? *st : own;
    int fd = dos_open_regular(path.c_str(), O_RDONLY, 0, &s);
    if (fd < 0) return false;
    bool ok = static_cast<std::size_t>(s.st_size) <= limit;
    char buf[4096];
    while (ok) {
        ssize_t n = h.read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        ok = bytes.size() <= limit;
    }
    h.close(fd);
    if (!ok) bytes.clear();
    return ok;
}

bool dos_is_host_dir(const std::string &path) {
    struct stat st {};
    return dos_host().stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int dos_open_regular(const char *path, int flags, mode_t mode,
                     struct stat *st) {
    const DosHost &h = dos_host();
    int fd = h.open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat own;
    struct stat &s = st ? *st : own;
    if (h.fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        h.close(fd);
        return -1;
    }
    return fd;
}

int dos_create_unique(const std::string &before, const std::string &after,
                      mode_t mode, std::string &path) {
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long counter = 0;
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    unsigned long seed = static_cast<unsigned long>(ts.tv_nsec) ^
                         (static_cast<unsigned long>(::getpid()) << 16);
    for (int tries = 0; tries < 100; ++tries) {
        unsigned long v = seed + 7919 * ++counter;
        std::string suffix(6, 'A');
        for (char &c : suffix) {
            c = letters[v % (sizeof letters - 1)];
            v = v / (sizeof letters - 1) + 0x9e3779b9UL * (v & 0xff);
        }
        path = before + suffix + after;
        int fd = dos_host().open(
            path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// The directory part of a path (with its slash; empty for a bare name) and
// the name in it.
std::pair<std::string, std::string> split_path(const std::string &target) {
    std::size_t slash = target.rfind('/');
    if (slash == std::string::npos) return {"", target};
    return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// dos_create_unique's six characters.
bool unique_part(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9');
           });
}

} // namespace

int dos_create_beside(const std::string &target, mode_t mode,
                      std::string &temp) {
    auto [dir, name] = split_path(target);
    return dos_create_unique(dir + "." + name + ".", "", mode, temp);
}

void dos_clear_beside(const std::string &target) {
    auto [dir, name] = split_path(target);
    struct Found {
        std::string prefix;
        std::vector<std::string> names;
    } found{"." + name + ".", {}};
    auto each = [](const char *entry, void *context) {
        auto *f = static_cast<Found *>(context);
        std::string_view e(entry);
        if (e.substr(0, f->prefix.size()) == f->prefix &&
            unique_part(e.substr(f->prefix.size())))
            f->names.emplace_back(entry);
    };
    const DosHost &h = dos_host();
    if (!h.list(dir.empty() ? "." : dir.c_str(), each, &found)) return;
    for (const std::string &stale : found.names) {
        std::string path = dir + stale;
        struct stat st;
        if (h.lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            h.unlink(path.c_str());
    }
}
