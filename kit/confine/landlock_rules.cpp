#include "kit/confine/landlock_rules.h"

#include <linux/landlock.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The rights of the later ABIs, by value: the C library's headers may be
// older than the kernel.
constexpr std::uint64_t fs_refer = 1ULL << 13;     // ABI 2
constexpr std::uint64_t fs_truncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t fs_ioctl_dev = 1ULL << 15; // ABI 5
constexpr std::uint64_t net_bind_tcp = 1ULL << 0;  // ABI 4
constexpr std::uint64_t net_connect_tcp = 1ULL << 1;
constexpr std::uint64_t scope_abstract_unix = 1ULL << 0; // ABI 6
constexpr std::uint64_t scope_signal = 1ULL << 1;

// struct landlock_ruleset_attr as ABI 6 has it; older kernels take the
// first field (ABI 1 to 3) or two (ABI 4 and 5).
struct RulesetAttr {
    std::uint64_t handled_access_fs;
    std::uint64_t handled_access_net;
    std::uint64_t scoped;
};

struct __attribute__((packed)) PathBeneath {
    std::uint64_t allowed_access;
    std::int32_t parent_fd;
};

constexpr std::uint64_t fs_abi1 = (1ULL << 13) - 1; // EXECUTE .. MAKE_SYM

constexpr std::uint64_t read_file = LANDLOCK_ACCESS_FS_READ_FILE;
constexpr std::uint64_t read_dir = LANDLOCK_ACCESS_FS_READ_DIR;
// Writing a file, and making, linking, renaming and removing files in a
// directory (the temporary file beside the one it replaces).
constexpr std::uint64_t write_file =
    LANDLOCK_ACCESS_FS_WRITE_FILE | fs_truncate;
constexpr std::uint64_t write_dir =
    LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REMOVE_FILE;

long create_ruleset(const RulesetAttr *attr, std::size_t size,
                    std::uint32_t flags) {
    return syscall(__NR_landlock_create_ruleset, attr, size, flags);
}

// Adds one place; a path not there is left out. False when it is there
// but cannot be looked at (no descriptor left for it, say): the fence
// would then shut the door out of its own place.
bool add_rule(int ruleset, const std::string &path, std::uint64_t file_rights,
              std::uint64_t dir_rights, std::uint64_t handled) {
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
    struct stat st {};
    if (fstat(fd, &st) == 0) {
        PathBeneath rule{};
        rule.allowed_access =
            (S_ISDIR(st.st_mode) ? file_rights | dir_rights : file_rights) &
            handled;
        rule.parent_fd = fd;
        if (rule.allowed_access != 0)
            syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH,
                    &rule, 0);
    }
    ::close(fd);
    return true;
}

} // namespace

int landlock_abi() {
    long v = create_ruleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return v > 0 ? static_cast<int>(v) : 0;
}

LandlockOutcome landlock_restrict(const ConfinePlaces &places) {
    LandlockOutcome out;
    out.abi = landlock_abi();
    if (out.abi == 0) {
        out.missing = "no Landlock (the kernel has none, or it is not in its "
                      "LSM list): the door's files are not fenced in";
        return out;
    }
    RulesetAttr attr{};
    attr.handled_access_fs = fs_abi1;
    if (out.abi >= 2) attr.handled_access_fs |= fs_refer;
    if (out.abi >= 3) attr.handled_access_fs |= fs_truncate;
    if (out.abi >= 5) attr.handled_access_fs |= fs_ioctl_dev;
    std::size_t size = sizeof attr.handled_access_fs;
    if (out.abi >= 4) {
        attr.handled_access_net = net_bind_tcp | net_connect_tcp;
        size += sizeof attr.handled_access_net;
    }
    if (out.abi >= 6) {
        attr.scoped = scope_abstract_unix | scope_signal;
        size += sizeof attr.scoped;
    }
    std::string missing;
    if (out.abi < 3) missing += ", truncating files not fenced (ABI 3)";
    if (out.abi < 4) missing += ", TCP bind and connect not fenced (ABI 4)";
    if (out.abi < 6)
        missing += ", signals to other processes not fenced (ABI 6)";

    long ruleset = create_ruleset(&attr, size, 0);
    if (ruleset < 0) {
        out.out_of_descriptors = errno == EMFILE || errno == ENFILE;
        out.missing =
            std::string("no Landlock ruleset (") + std::strerror(errno) + ")";
        return out;
    }
    int fd = static_cast<int>(ruleset);
    std::uint64_t handled = attr.handled_access_fs;
    bool all = true;
    for (const std::string &p : places.list)
        all = all && add_rule(fd, p, 0, read_dir, handled);
    for (const std::string &p : places.read)
        all = all && add_rule(fd, p, read_file, read_dir, handled);
    for (const std::string &p : places.write)
        all = all && add_rule(fd, p, read_file | write_file,
                              read_dir | write_dir, handled);
    if (!all) {
        out.out_of_descriptors = errno == EMFILE || errno == ENFILE;
        out.missing = std::string("Landlock not applied: a place could not "
                                  "be opened (") +
                      std::strerror(errno) + ")";
        ::close(fd);
        return out;
    }
    out.applied = syscall(__NR_landlock_restrict_self, fd, 0) == 0;
    if (!out.applied)
        missing =
            std::string(", Landlock refused (") + std::strerror(errno) + ")";
    ::close(fd);
    if (!missing.empty()) out.missing = missing.substr(2);
    return out;
}
