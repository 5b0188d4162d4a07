// What kind of filesystem a directory is on: the kernel's statfs type, and
// the mount's own name and options from /proc/self/mountinfo where that can
// be read (it tells sshfs from bindfs, and NFS or SMB mounted with locks
// kept on this machine only).
#include "dos/dos.h"
#include "dos/host.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum class Locks { hold, per_machine };

struct Kind {
    unsigned long magic;
    const char *name;
    Locks locks;
};

// Filesystems whose files other machines write too. Each locks across
// machines (NFSv4, NFSv3 with its lock daemon, SMB byte-range locks) but
// FUSE, whose locks the kernel keeps on this machine unless the daemon
// forwards them (sshfs does not), and 9p.
constexpr Kind shared_kinds[] = {
    {0x6969, "nfs", Locks::hold},
    {0x517B, "smb", Locks::hold},
    {0xFF534D42, "cifs", Locks::hold},
    {0xFE534D42, "smb2", Locks::hold},
    {0x65735546, "fuse", Locks::per_machine},
    {0x01021997, "9p", Locks::per_machine},
    {0x00C36400, "ceph", Locks::hold},
    {0x5346414F, "afs", Locks::hold},
    {0x6B414653, "afs", Locks::hold},
    {0x73757245, "coda", Locks::hold},
    {0x7461636F, "ocfs2", Locks::hold},
    {0x01161970, "gfs2", Locks::hold},
    {0x0BD00BD0, "lustre", Locks::hold},
    {0x47504653, "gpfs", Locks::hold},
    {0x564C, "ncp", Locks::hold},
};

bool has_option(std::string_view options, std::string_view option) {
    std::size_t at = 0;
    while (at <= options.size()) {
        std::size_t end = options.find(',', at);
        if (end == std::string_view::npos) end = options.size();
        std::string_view o = options.substr(at, end - at);
        if (o == option ||
            (o.size() > option.size() && o.substr(0, option.size()) == option &&
             o[option.size()] == '='))
            return true;
        at = end + 1;
    }
    return false;
}

// The mountinfo line of the mount a device number names: its type and
// its options, both sets. False when there is none to read.
bool mount_of(dev_t dev, std::string &type, std::string &options) {
    const DosHost &h = dos_host();
    int fd = h.open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    std::string all;
    char buf[8192];
    for (;;) {
        ssize_t n = h.read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buf, static_cast<std::size_t>(n));
        if (all.size() > (1u << 22)) break;
    }
    h.close(fd);
    char want[32];
    std::snprintf(want, sizeof want, " %u:%u ", major(dev), minor(dev));
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string_view line(all.data() + at, end - at);
        at = end + 1;
        // "id parent major:minor root point options ... - type source super"
        std::size_t first = line.find(' ');
        std::size_t second =
            first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos ||
            line.substr(second, std::strlen(want)) != want)
            continue;
        std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) return false;
        std::string_view rest = line.substr(dash + 3);
        std::size_t sp = rest.find(' ');
        type = std::string(rest.substr(0, sp));
        std::size_t sp2 =
            sp == std::string_view::npos ? sp : rest.find(' ', sp + 1);
        options = sp2 == std::string_view::npos
                      ? std::string()
                      : std::string(rest.substr(sp2 + 1));
        // The mount's own options (ro, noexec...) go with the super's.
        std::size_t fields = 0, f = 0;
        for (; fields < 5 && f != std::string_view::npos; ++fields)
            f = line.find(' ', f + 1);
        if (f != std::string_view::npos) {
            std::size_t fe = line.find(' ', f + 1);
            options += ",";
            options += line.substr(f + 1, fe - f - 1);
        }
        return true;
    }
    return false;
}

} // namespace

bool dos_filesystem(const std::string &dir, DosFsInfo &info) {
    info = DosFsInfo{};
    const DosHost &h = dos_host();
    struct statfs fs;
    if (h.statfs(dir.c_str(), &fs) != 0) return false;
    auto magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    const Kind *kind = nullptr;
    for (const Kind &k : shared_kinds)
        if (k.magic == magic) kind = &k;
    if (kind == nullptr) return true;
    info.shared = true;
    info.locks_per_machine = kind->locks == Locks::per_machine;
    info.kind = kind->name;
    struct stat st;
    std::string type, options;
    if (h.stat(dir.c_str(), &st) == 0 && mount_of(st.st_dev, type, options)) {
        info.kind = type;
        // NFS told to keep its locks here, SMB told to send none.
        if (has_option(options, "nolock") || has_option(options, "nobrl") ||
            options.find("local_lock=all") != std::string::npos ||
            options.find("local_lock=posix") != std::string::npos)
            info.locks_per_machine = true;
    }
    return true;
}
