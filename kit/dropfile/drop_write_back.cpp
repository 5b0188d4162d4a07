// Every call on the board's files goes through the DOS layer's table of
// host calls.
#include "kit/dropfile/drop_file.h"

#include "dos/dos.h"
#include "dos/host.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

// Writes all of `bytes` from `fd`'s offset on; false with errno set.
bool write_all(int fd, std::string_view bytes) {
    return dos_write_all(fd, bytes.data(), bytes.size());
}

bool same_state(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The file is still the one read at start-up: the same inode with the same
// bytes. Otherwise `what` says how the board changed it, or `error` why it
// could not be told.
DropReplace check_unchanged(const std::string &target, std::string_view was,
                            DropFileId id, struct stat &st, std::string &what,
                            std::string &error) {
    if (dos_host().stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            what = "it is gone";
            return DropReplace::changed;
        }
        error = std::strerror(errno);
        return DropReplace::failed;
    }
    if (DropFileId{st.st_dev, st.st_ino} != id || !S_ISREG(st.st_mode)) {
        what = "another file is in its place";
        return DropReplace::changed;
    }
    std::string now;
    if (static_cast<std::size_t>(st.st_size) == was.size()) {
        DropFileId now_id;
        if (!drop_read_file(target, was.size(), now, &now_id)) {
            error = "it could not be read again";
            return DropReplace::failed;
        }
        if (now_id == id && now == was) return DropReplace::written;
    }
    what = "it was rewritten";
    return DropReplace::changed;
}

// Writes all of `bytes` at `offset`; false with errno set.
bool write_all_at(int fd, std::string_view bytes, off_t offset) {
    const DosHost &h = dos_host();
    while (!bytes.empty()) {
        ssize_t n = h.pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return true;
}

// The part of `now` that differs from `was`: from the first byte that
// differs, to the last one when the size stays, else to the end.
struct Span {
    std::size_t from = 0, to = 0;
};
Span changed_span(std::string_view was, std::string_view now) {
    Span s;
    while (s.from < was.size() && s.from < now.size() &&
           was[s.from] == now[s.from])
        ++s.from;
    s.to = now.size();
    if (was.size() == now.size())
        while (s.to > s.from && was[s.to - 1] == now[s.to - 1])
            --s.to;
    return s;
}

// Where a new file cannot stand in for the old one (the door runs as
// another user than the board's, or the file has other names, hard links
// the board reads too), the file is written over in place, which keeps its
// owner, group, mode and every name. No second copy can take its place
// at once, so only the bytes that change are written, keeping what a
// crash can catch small: when the size stays, the time lines' digits
// alone, one write of a few bytes; else from the first changed byte to
// the end, and only then the file is cut to its new size (a crash in
// between leaves lines past the last, which readers of these files pass
// over, rather than lines missing).
DropReplace write_in_place(const std::string &target, const struct stat &st,
                           std::string_view was, std::string_view bytes,
                           std::string &what, std::string &error) {
    const DosHost &h = dos_host();
    int fd = h.open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return DropReplace::failed;
    }
    struct stat now {};
    if (h.fstat(fd, &now) != 0 || !same_state(now, st)) {
        h.close(fd);
        what = "it was rewritten";
        return DropReplace::changed;
    }
    Span span = changed_span(was, bytes);
    bool ok = write_all_at(fd, bytes.substr(span.from, span.to - span.from),
                           static_cast<off_t>(span.from)) &&
              (bytes.size() >= was.size() ||
               h.ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) &&
              h.fsync(fd) == 0;
    int saved = errno;
    if (h.close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) return DropReplace::written;
    error = std::strerror(saved);
    return DropReplace::failed;
}

} // namespace

DropReplace drop_replace_file(const std::string &path, std::string_view was,
                              DropFileId id, std::string_view bytes,
                              std::string &what, std::string &error) {
    // A drop file reached through a symbolic link is updated at its
    // target, so the link stays a link.
    const DosHost &h = dos_host();
    std::string target;
    if (!h.realpath(path.c_str(), target)) {
        if (errno == ENOENT) {
            what = "it is gone";
            return DropReplace::changed;
        }
        error = std::strerror(errno);
        return DropReplace::failed;
    }

    struct stat st {};
    DropReplace state = check_unchanged(target, was, id, st, what, error);
    if (state != DropReplace::written) return state;

    // A file with other names keeps them all only when written in place.
    if (st.st_nlink > 1)
        return write_in_place(target, st, was, bytes, what, error);

    // A new file an earlier write-back left here, killed before its
    // rename, goes first.
    dos_clear_beside(target);
    std::string temp;
    int fd = dos_create_beside(target, 0600, temp);
    if (fd < 0) {
        error = std::strerror(errno);
        return DropReplace::failed;
    }
    // The new file is the board's as the old one was: its owner and group
    // first (a change of owner may clear mode bits), then its mode.
    if (h.fchown(fd, st.st_uid, st.st_gid) != 0) {
        h.close(fd);
        h.unlink(temp.c_str());
        return write_in_place(target, st, was, bytes, what, error);
    }
    bool ok = h.fchmod(fd, st.st_mode & 07777) == 0 && write_all(fd, bytes) &&
              h.fsync(fd) == 0;
    int saved = errno;
    if (h.close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    // The last look before the new file takes the old one's place.
    struct stat last {};
    if (ok) {
        bool there = h.stat(target.c_str(), &last) == 0;
        if (!there || !same_state(last, st)) {
            h.unlink(temp.c_str());
            what = there ? "it was rewritten" : "it is gone";
            return DropReplace::changed;
        }
    }
    if (ok && h.rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        h.unlink(temp.c_str());
        error = std::strerror(saved);
        return DropReplace::failed;
    }
    return DropReplace::written;
}
