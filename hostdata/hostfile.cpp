// Host files by host path, through the table of host calls: regular files
// only, one read under the host's own lock, closed at once.
#include "hostdata/hostfile.h"

#include "dos/dos.h"
#include "dos/host.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A writer holds a node record for one read-modify-write; half a second of
// tries outlasts that by far, and a lock held longer than that is the
// host's business: the node keeps what it showed last time. A scan of
// eight nodes waits no longer than one file would: the menu comes back and
// a hang-up is seen within a second, whatever the host holds.
constexpr long pause_ns = 10 * 1000 * 1000;
constexpr int moment_pauses = 50;
constexpr long long scan_budget_ns = 500LL * 1000 * 1000;

bool inscan = false;
bool scanspent = false;
long long scandeadline = 0;
// The signal mask from before the scan. Through a scan the signals that
// come from outside (a hang-up, a terminal's, a timer's) are held, so one
// that lands while a file is being opened, before any pause, is not lost:
// the next pause takes it, with this mask, and ends the waiting. The scan's
// end lets one through that no pause took.
sigset_t beforescan;

// Every signal but those a fault in the process raises itself, which must
// never be held.
sigset_t outsidesignals() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&set, sig);
    return set;
}

long long monotonic_ns() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

bool busy(int e) {
    return e == EAGAIN || e == EACCES || e == EWOULDBLOCK;
}

// The paths of the descriptors open now, so that a refused lock can name
// its file.
struct OpenFile {
    int fd;
    std::string path;
};
std::vector<OpenFile> openfiles;
std::vector<std::string> refusedsaid;

int opened(int fd, const char *path) {
    if (fd >= 0) openfiles.push_back({fd, path});
    return fd;
}

void closed(int fd) {
    for (auto i = openfiles.begin(); i != openfiles.end(); ++i)
        if (i->fd == fd) {
            openfiles.erase(i);
            return;
        }
}

// A lock the filesystem will not take at all (no lock service, locks not
// supported) rather than one another writer holds: named once a file on
// standard error. The read or message it guarded fails as if it had been
// held throughout.
void refused(int fd, int e) {
    std::string path = "a host file";
    for (const OpenFile &f : openfiles)
        if (f.fd == fd) path = f.path;
    for (const std::string &p : refusedsaid)
        if (p == path) return;
    refusedsaid.push_back(path);
    std::fprintf(stderr, "velnora: %s: the lock was refused (%s)\n",
                 path.c_str(), std::strerror(e));
}

// Open-file-description locks: Synchronet takes these on Linux, and they
// conflict with classic fcntl locks as well; closing another descriptor of
// the same file never drops them.
int ofdlock(int fd, short type, off_t at, off_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = len;
    return dos_host().lock(fd, F_OFD_SETLK, &fl);
}

int locktried(int fd, short type, off_t at, off_t len) {
    for (int waited = 0;;) {
        if (ofdlock(fd, type, at, len) == 0) return 0;
        if (!busy(errno)) {
            int e = errno;
            refused(fd, e);
            errno = e;
            return -1;
        }
        if (!hostpause(waited)) break;
    }
    errno = EAGAIN;
    return -1;
}

int flocktried(int fd) {
    for (int waited = 0;;) {
        if (dos_host().flock(fd, LOCK_SH | LOCK_NB) == 0) return 0;
        if (!busy(errno)) {
            int e = errno;
            refused(fd, e);
            errno = e;
            return -1;
        }
        if (!hostpause(waited)) break;
    }
    errno = EAGAIN;
    return -1;
}

int lockfor(int fd, HostLock lock, off_t at, off_t len) {
    switch (lock) {
    case HostLock::range:
        return locktried(fd, F_RDLCK, at, len);
    case HostLock::flock:
        return flocktried(fd);
    case HostLock::none:
        break;
    }
    return 0;
}

void unlockfor(int fd, HostLock lock, off_t at, off_t len) {
    if (lock == HostLock::range)
        ofdlock(fd, F_UNLCK, at, len);
    else if (lock == HostLock::flock)
        dos_host().flock(fd, LOCK_UN);
}

long readat(int fd, void *buf, std::size_t n, off_t at) {
    ssize_t got;
    do
        got = dos_host().pread(fd, buf, n, at);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

} // namespace

void hostscanbegin() {
    if (inscan) return;
    sigset_t held = outsidesignals();
    pthread_sigmask(SIG_BLOCK, &held, &beforescan);
    inscan = true;
    scanspent = false;
    scandeadline = monotonic_ns() + scan_budget_ns;
}

void hostscanend() {
    if (!inscan) return;
    inscan = false;
    pthread_sigmask(SIG_SETMASK, &beforescan, nullptr);
}

void hostfile_reset() {
    hostscanend(); // a scan under way ends, its signals let through
    scanspent = false;
    scandeadline = 0;
    sigemptyset(&beforescan);
    openfiles.clear();
    refusedsaid.clear();
}

bool hostpause(int &waited) {
    struct timespec ts {
        0, pause_ns
    };
    if (inscan) {
        long long left = scandeadline - monotonic_ns();
        if (scanspent || left <= 0) {
            scanspent = true;
            return false;
        }
        if (left < pause_ns) ts.tv_nsec = static_cast<long>(left);
    } else if (waited >= moment_pauses) {
        return false;
    }
    ++waited;
    // A signal cuts a scan's waiting short, one held since the scan began
    // as well as one that comes during the pause: the kit acts on a
    // hang-up as soon as the scan is over. Outside a scan the pause simply
    // counts.
    if (inscan) {
        if (ppoll(nullptr, 0, &ts, &beforescan) != 0) scanspent = true;
    } else {
        nanosleep(&ts, nullptr);
    }
    return true;
}

int hostopen(const char *path, bool write) {
    return opened(dos_open_regular(path, write ? O_RDWR : O_RDONLY), path);
}

void hostclose(int fd) {
    closed(fd);
    dos_host().close(fd);
}

long hostread(int fd, void *buf, std::size_t n, off_t at, HostLock lock) {
    if (lockfor(fd, lock, at, static_cast<off_t>(n)) != 0) return -1;
    long got = readat(fd, buf, n, at);
    int e = errno;
    unlockfor(fd, lock, at, static_cast<off_t>(n));
    errno = e;
    return got;
}

bool hostreadall(const char *path, std::string &bytes, std::size_t limit,
                 HostLock lock) {
    bytes.clear();
    int fd = hostopen(path);
    if (fd < 0) return false;
    bool ok = lockfor(fd, lock, 0, 0) == 0;
    int e = errno;
    if (ok) {
        bytes.resize(limit);
        std::size_t have = 0;
        while (have < limit) {
            long got = readat(fd, bytes.data() + have, limit - have,
                              static_cast<off_t>(have));
            if (got < 0) ok = false;
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        e = errno;
        bytes.resize(ok ? have : 0);
        unlockfor(fd, lock, 0, 0);
    }
    hostclose(fd);
    errno = e;
    return ok;
}

int hostwritelock(int fd, off_t at, off_t len) {
    return locktried(fd, F_WRLCK, at, len);
}

void hostunlock(int fd, off_t at, off_t len) {
    ofdlock(fd, F_UNLCK, at, len);
}

int hostappend(const char *path, const void *buf, std::size_t n, bool lockwhole,
               off_t *at) {
    const DosHost &h = dos_host();
    struct stat st;
    int fd =
        opened(dos_open_regular(
                   path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666, &st),
               path);
    if (fd < 0) return -1;
    int result = -1;
    if (!lockwhole || locktried(fd, F_WRLCK, 0, 0) == 0) {
        // Measured under the lock: the host's reader empties the file
        // under the same lock.
        if (h.fstat(fd, &st) == 0) {
            ssize_t wrote;
            do
                wrote = h.write(fd, buf, n);
            while (wrote < 0 && errno == EINTR);
            if (wrote == static_cast<ssize_t>(n)) {
                result = 0;
                if (at) *at = st.st_size;
            } else if (wrote > 0 && h.ftruncate(fd, st.st_size) != 0)
                result = -1; // nothing more can be done about it
        }
        if (lockwhole) ofdlock(fd, F_UNLCK, 0, 0);
    }
    closed(fd);
    if (h.close(fd) != 0 && result == 0) {
        // The bytes may not all be on disk: they are taken back while
        // they are still the file's end, so the file ends as it was.
        result = -1;
        hosttakeback(path, st.st_size, n);
    }
    return result;
}

int hosttakeback(const char *path, off_t at, std::size_t n) {
    const DosHost &h = dos_host();
    int fd = opened(dos_open_regular(path, O_RDWR | O_NOFOLLOW), path);
    if (fd < 0) return -1;
    struct stat st;
    int result = -1;
    if (locktried(fd, F_WRLCK, 0, 0) == 0) {
        if (h.fstat(fd, &st) == 0 && st.st_size == at + static_cast<off_t>(n) &&
            h.ftruncate(fd, at) == 0)
            result = 0;
        ofdlock(fd, F_UNLCK, 0, 0);
    }
    hostclose(fd);
    return result;
}
