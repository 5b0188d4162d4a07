// Open files: binary files byte for byte, DOS text files with CR LF line
// ends and a Ctrl-Z end mark.
#include "dos/dos.h"
#include "dos/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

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
};

namespace {

constexpr std::size_t buffer_size = 4096;

bool reading(const DosFile *f) {
    return f->mode == DosMode::read_binary || f->mode == DosMode::read_text;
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

bool write_all(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t put = dos_host().write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= std::size_t(put);
    }
    return true;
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

// Reads never wait: a FIFO, a terminal or a device in a file's place would
// block the door or never end, so only regular files open. Writes never
// follow a link in the last component, so a page file cannot be turned
// into a way to overwrite a file elsewhere; the file is emptied only once
// it is known to be a regular file.
DosFile *open_limited(const char *name, DosMode mode, std::size_t limit) {
    bool write = mode == DosMode::write_binary || mode == DosMode::write_text;
    std::string host;
    if (!dos_resolve(name, write, host)) return nullptr;
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    flags |= write ? (O_WRONLY | O_CREAT | O_NOFOLLOW) : O_RDONLY;
    const DosHost &h = dos_host();
    int fd = h.open(host.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (h.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (write && h.ftruncate(fd, 0) != 0)) {
        h.close(fd);
        return nullptr;
    }
    auto *f = new DosFile;
    f->fd = fd;
    f->mode = mode;
    f->left = limit;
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
        ok = write_all(f->fd, p, n);
    } else {
        std::string out;
        out.reserve(n + n / 8);
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == '\n') out += '\r';
            out += p[i];
        }
        ok = write_all(f->fd, out.data(), out.size());
    }
    if (!ok) f->failed = true;
    return ok ? 0 : -1;
}

int dos_close(DosFile *f) {
    if (f == nullptr) return -1;
    // A write that failed earlier still fails the close, so a caller that
    // checks only here learns that the file is incomplete.
    bool ok = !f->failed;
    if (dos_host().close(f->fd) != 0 && errno != EINTR) ok = false;
    delete f;
    return ok ? 0 : -1;
}
