// Drive map, current drive and per-drive current directory, the start
// directory, and the case-blind walk from a DOS path to a host path.
#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "dos/notice.h"

#include <cstring>

#include <cerrno>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int drive_count = 26;

struct Drive {
    std::string root;             // canonical host directory
    std::vector<std::string> cwd; // components below root, as on disk
};

struct State {
    bool loaded = false;
    std::array<std::optional<Drive>, drive_count> drives;
    int current = 3; // C:
    // The directory the door was started in, when it lies under no drive:
    // relative names are found there until the door changes drive, or
    // directory on the current drive. Empty otherwise.
    std::string outside;
};

State state;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::string host_path(const std::string &root,
                      const std::vector<std::string> &comps) {
    std::string p = root;
    for (const auto &c : comps) {
        if (p.empty() || p.back() != '/') p += '/';
        p += c;
    }
    return p;
}

bool is_directory(const std::string &path) {
    struct stat st;
    return dos_host().stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> canonical_dir(const char *path) {
    std::string dir;
    if (!dos_host().realpath(path, dir) || !is_directory(dir))
        return std::nullopt;
    return dir;
}

std::vector<std::string> split_host(const std::string &rest) {
    std::vector<std::string> comps;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) comps.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return comps;
}

// Components of `path` below `root`, when path lies at or under root.
std::optional<std::vector<std::string>> below(const std::string &root,
                                              const std::string &path) {
    if (root == "/") return split_host(path);
    if (path.compare(0, root.size(), root) != 0) return std::nullopt;
    if (path.size() > root.size() && path[root.size()] != '/')
        return std::nullopt; // /srv/bbs2 is not under /srv/bbs
    return split_host(path.substr(root.size()));
}

void load() {
    if (state.loaded) return;
    state = State{};
    state.loaded = true;
    for (int i = 0; i < drive_count; ++i) {
        char name[] = "DOOR_DRIVE_?";
        name[11] = char('A' + i);
        const char *value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            if (i == 2) state.drives[i] = Drive{"/", {}};
            continue;
        }
        if (auto root = canonical_dir(value)) {
            state.drives[i] = Drive{*root, {}};
        } else {
            // Left unmapped: every use of the drive then fails.
            std::string line =
                std::string(name) + "=" + value + ": not a directory";
            dos_notice(line.c_str());
        }
    }
    std::string start;
    if (!dos_host().getcwd(start)) {
        // No working directory to keep (it was removed): C:'s root.
        if (const auto &c = state.drives[2])
            (void)dos_host().chdir(host_path(c->root, {}).c_str());
        return;
    }
    // The start directory is the current directory of the drive it lies
    // under (the innermost one when mapped directories nest), and that drive
    // is current. Under none it stays current as it is: the process stays
    // there either way, so bare names opened by plain fopen land there too.
    int best = -1;
    std::vector<std::string> comps;
    for (int i = 0; i < drive_count; ++i) {
        const auto &d = state.drives[i];
        if (!d ||
            (best >= 0 && d->root.size() <= state.drives[best]->root.size()))
            continue;
        if (auto b = below(d->root, start)) {
            best = i;
            comps = *b;
        }
    }
    if (best < 0) {
        state.outside = start;
        return;
    }
    state.current = best + 1;
    state.drives[best]->cwd = comps;
}

// The names a directory held when it was last listed, kept for the next
// lookups in it: a node scan looks up eight names there, and the watch the
// same eight again. Within a scan (dos_listings_begin to _end) the listing
// is listed once; across scans it is used again only while the directory's
// status is the same as when it was listed and the directory last changed
// well before that listing (so a change made in the same clock tick as
// the listing cannot hide behind an unchanged time).
struct Listing {
    std::string dir;
    struct stat st {};
    bool trusted = false; // good across scans while `st` holds
    std::uint64_t scan = 0;
    std::string names; // each name followed by a NUL
};
Listing listing;
std::uint64_t scan_now = 0; // the scan under way; 0 outside one
std::uint64_t scans = 0;

constexpr long long racy_seconds = 2; // coarser than any clock tick kept

bool same_status(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A directory's status, looked at once a scan (a scan's lookups in one
// directory all ask it).
struct DirStatus {
    std::string dir;
    struct stat st {};
    bool ok = false;
    std::uint64_t scan = 0;
};
DirStatus dirstatus;

bool dir_status(const std::string &dir, struct stat &st) {
    if (scan_now == 0 || dirstatus.scan != scan_now || dirstatus.dir != dir) {
        dirstatus.dir = dir;
        dirstatus.scan = scan_now;
        dirstatus.ok = dos_host().stat(dir.c_str(), &dirstatus.st) == 0;
    }
    st = dirstatus.st;
    return dirstatus.ok;
}

bool trusted_before(const struct stat &st, const struct timespec &at) {
    return std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) + racy_seconds <
           at.tv_sec;
}

// The directory's names, listed now unless the listing kept still holds;
// null when it cannot be read.
const std::string *names_in(const std::string &dir) {
    const DosHost &h = dos_host();
    bool have = listing.dir == dir;
    if (have && scan_now != 0 && listing.scan == scan_now)
        return &listing.names;
    struct stat st;
    bool stated = dir_status(dir, st);
    if (have && stated && listing.trusted && same_status(st, listing.st)) {
        listing.scan = scan_now;
        return &listing.names;
    }
    listing = Listing{};
    struct timespec listed {};
    clock_gettime(CLOCK_REALTIME, &listed);
    auto each = [](const char *entry, void *context) {
        auto *names = static_cast<std::string *>(context);
        names->append(entry);
        names->push_back('\0');
    };
    if (!h.list(dir.c_str(), each, &listing.names)) {
        listing = Listing{};
        return nullptr;
    }
    listing.dir = dir;
    listing.scan = scan_now;
    listing.st = st;
    listing.trusted = stated && trusted_before(st, listed);
    return &listing.names;
}

// A name with few letters has few other ways to be written: one look for
// each costs less than reading a directory of thousands of names, on a
// local disk (on a shared one each look is a trip to the server, and the
// listing is one or a few).
constexpr int most_letters = 6;
constexpr off_t entry_bytes = 32;      // a directory entry, near enough
constexpr off_t entries_per_look = 16; // one look costs about as much

// The names found in no spelling in a large directory, while it stays as
// it was when they were looked for (the same rule as for its listing).
struct Absent {
    std::string dir;
    struct stat st {};
    bool trusted = false;
    bool local = false;             // not on a shared filesystem
    std::vector<std::string> names; // in capitals
};
Absent absent;

bool trusted_at(const struct stat &st) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return trusted_before(st, now);
}

bool spelling_out_pays(const std::string &dir, const std::string &upper,
                       const struct stat &st) {
    int letters = 0;
    for (char c : upper)
        if (c >= 'A' && c <= 'Z') ++letters;
    if (letters > most_letters) return false;
    off_t entries = st.st_size / entry_bytes;
    if (entries < (off_t{1} << letters) * entries_per_look) return false;
    if (absent.dir != dir) {
        DosFsInfo fs;
        absent = Absent{};
        absent.dir = dir;
        absent.local = dos_filesystem(dir, fs) && !fs.shared;
    }
    return absent.local;
}

// True when `upper` was found in no spelling in `dir` as it still is.
bool known_absent(const std::string &dir, const std::string &upper,
                  const struct stat &st) {
    if (absent.dir != dir) return false;
    if (!absent.trusted || !same_status(st, absent.st)) {
        absent.names.clear();
        absent.st = st;
        absent.trusted = trusted_at(st);
        return false;
    }
    return std::find(absent.names.begin(), absent.names.end(), upper) !=
           absent.names.end();
}

// The ways of writing `upper` with its letters in either case, in byte
// order (capitals sort first), but for `upper` itself, tried already.
std::vector<std::string> spellings(const std::string &upper) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i] >= 'A' && upper[i] <= 'Z') at.push_back(i);
    std::vector<std::string> out;
    std::size_t count = std::size_t{1} << at.size();
    for (std::size_t mask = 1; mask < count; ++mask) {
        std::string s = upper;
        for (std::size_t j = 0; j < at.size(); ++j)
            if (mask & (std::size_t{1} << (at.size() - 1 - j)))
                s[at[j]] = static_cast<char>(s[at[j]] - 'A' + 'a');
        out.push_back(std::move(s));
    }
    return out;
}

// Finds `name` in host directory `dir`: the exact name first, else the
// case-blind match (the first in byte order, so the choice is stable). Of
// the names that match case-blind, the one in capitals comes first in byte
// order: it is tried before the directory is listed, as DOS boards write
// their names that way.
std::optional<std::string> lookup(const std::string &dir, const char *name,
                                  bool want_dir) {
    const DosHost &h = dos_host();
    // One look for a name that is not there (the usual miss) or is no
    // link; a link is followed, and one that leads nowhere is a file.
    auto fits = [&](const std::string &entry) {
        struct stat st;
        std::string p = dir;
        if (p.empty() || p.back() != '/') p += '/';
        p += entry;
        if (h.lstat(p.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode) && h.stat(p.c_str(), &st) != 0)
            return !want_dir;
        return !want_dir || S_ISDIR(st.st_mode);
    };
    if (fits(name)) return std::string(name);
    std::string upper = ascii_upper(std::string(name));
    if (upper != name && fits(upper)) return upper;
    // Case-blind matches, in byte order; only the ones that match are
    // checked for their kind.
    struct stat dst;
    if (dir_status(dir, dst) && spelling_out_pays(dir, upper, dst)) {
        if (known_absent(dir, upper, dst)) return std::nullopt;
        // Every other way of writing the name, in byte order: as good as
        // the listing, without reading a large directory through.
        for (const std::string &spelling : spellings(upper))
            if (fits(spelling)) return spelling;
        if (absent.trusted) absent.names.push_back(upper);
        return std::nullopt;
    }
    const std::string *names = names_in(dir);
    if (names == nullptr) return std::nullopt;
    std::vector<std::string> found;
    for (std::size_t at = 0; at < names->size();) {
        const char *entry = names->c_str() + at;
        std::size_t len = std::strlen(entry);
        if (ascii_same(entry, name)) found.emplace_back(entry, len);
        at += len + 1;
    }
    std::sort(found.begin(), found.end());
    for (const std::string &entry : found)
        if (entry != upper && fits(entry)) return entry;
    return std::nullopt;
}

struct Resolved {
    int drive;        // index 0..25; -1 below the start directory
    std::string base; // host directory the components are below
    std::vector<std::string> comps;
};

// Walks a DOS path. Every component must exist as a directory, except the
// last when want_dir is false: that one may be any entry, or with
// may_create a new name kept as written.
// `why`, when given, says where a walk that fails stopped.
std::optional<Resolved> walk(const char *path, bool want_dir, bool may_create,
                             std::string *why = nullptr) {
    auto fail = [why](std::string said) -> std::optional<Resolved> {
        if (why) *why = std::move(said);
        return std::nullopt;
    };
    load();
    if (path == nullptr || *path == '\0') return fail("no path");
    Resolved r{state.current - 1, {}, {}};
    const char *p = path;
    bool lettered = p[0] != '\0' && p[1] == ':';
    if (lettered) {
        char letter = ascii_upper(p[0]);
        if (letter < 'A' || letter > 'Z')
            return fail(std::string("no drive ") + p[0] + ":");
        r.drive = letter - 'A';
        p += 2;
    }
    if (!lettered && !is_separator(*p) && !state.outside.empty()) {
        // ".." goes no higher than the start directory.
        r.drive = -1;
        r.base = state.outside;
    } else {
        const auto &drive = state.drives[r.drive];
        if (!drive) {
            char name[] = "DOOR_DRIVE_?";
            name[11] = char('A' + r.drive);
            const char *value = std::getenv(name);
            if (value && *value)
                return fail(std::string(name) + "=" + value +
                            " is not a directory");
            return fail(std::string("drive ") + char('A' + r.drive) +
                        ": is not mapped (no " + name + ")");
        }
        r.base = drive->root;
        if (!is_separator(*p)) r.comps = drive->cwd;
    }

    std::string name;
    for (;;) {
        while (is_separator(*p))
            ++p;
        if (*p == '\0') break;
        const char *end = p;
        while (*end != '\0' && !is_separator(*end))
            ++end;
        name.assign(p, end);
        p = end;
        const char *rest = end;
        while (is_separator(*rest))
            ++rest;
        bool last = *rest == '\0';
        if (name == ".") continue;
        if (name == "..") {
            if (!r.comps.empty()) r.comps.pop_back();
            continue;
        }
        std::string dir = host_path(r.base, r.comps);
        auto found = lookup(dir, name.c_str(), want_dir || !last);
        if (!found) {
            if (!(last && may_create && !want_dir && is_directory(dir)))
                return fail(dir + " holds no " + name +
                            (want_dir || !last ? " directory" : ""));
            found = name;
        }
        r.comps.push_back(std::move(*found));
    }
    if (want_dir && !is_directory(host_path(r.base, r.comps)))
        return fail(host_path(r.base, r.comps) + " is not a directory");
    return r;
}

} // namespace

std::string dos_why(const char *path, bool want_dir) {
    int failed = errno; // the call that just failed, before any other
    std::string why;
    auto r = walk(path, want_dir, !want_dir, &why);
    if (!r) return why;
    return host_path(r->base, r->comps) + ": " +
           std::strerror(failed != 0 ? failed : EIO);
}

int dos_setdrive(int drive) {
    load();
    if (drive < 1 || drive > drive_count) return -1;
    const auto &d = state.drives[drive - 1];
    if (!d || dos_host().chdir(host_path(d->root, d->cwd).c_str()) != 0)
        return -1;
    state.current = drive;
    state.outside.clear();
    return 0;
}

int dos_getdrive() {
    load();
    return state.current;
}

int dos_chdir(const char *path) {
    auto r = walk(path, true, false);
    if (!r) return -1;
    std::string host = host_path(r->base, r->comps);
    if (r->drive < 0) {
        if (dos_host().chdir(host.c_str()) != 0) return -1;
        state.outside = host;
        return 0;
    }
    if (r->drive == state.current - 1) {
        if (dos_host().chdir(host.c_str()) != 0) return -1;
        state.outside.clear();
    }
    state.drives[r->drive]->cwd = r->comps;
    return 0;
}

std::string dos_getcwd() {
    load();
    if (!state.outside.empty()) return state.outside;
    std::string s(1, char('A' + state.current - 1));
    s += ":\\";
    const auto &d = state.drives[state.current - 1];
    if (!d) return s;
    for (std::size_t i = 0; i < d->cwd.size(); ++i) {
        if (i > 0) s += '\\';
        s += d->cwd[i];
    }
    return s;
}

std::string dos_host_cwd() {
    load();
    if (!state.outside.empty()) return state.outside;
    const auto &d = state.drives[state.current - 1];
    return d ? host_path(d->root, d->cwd) : std::string();
}

bool dos_cwd_reachable() {
    struct stat st;
    std::string cwd = dos_host_cwd();
    return !cwd.empty() && dos_host().stat_fresh(cwd.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

DosPlace dos_getplace() {
    load();
    return {state.current, dos_getcwd(), !state.outside.empty()};
}

int dos_setplace(const DosPlace &place) {
    load();
    if (!place.outside) {
        if (dos_setdrive(place.drive) != 0) return -1;
        return dos_chdir(place.dir.c_str());
    }
    if (place.drive < 1 || place.drive > drive_count ||
        !is_directory(place.dir) || dos_host().chdir(place.dir.c_str()) != 0)
        return -1;
    state.current = place.drive;
    state.outside = place.dir;
    return 0;
}

bool dos_resolve(const char *path, bool may_create, std::string &host) {
    auto r = walk(path, false, may_create);
    if (!r) return false;
    host = host_path(r->base, r->comps);
    return true;
}

bool dos_find_in_host_dir(const std::string &dir, const char *name,
                          std::string &host) {
    auto entry = lookup(dir, name, false);
    if (!entry) return false;
    host = dir;
    if (host.empty() || host.back() != '/') host += '/';
    host += *entry;
    return true;
}

void dos_listings_begin() {
    scan_now = ++scans;
}

void dos_listings_end() {
    scan_now = 0;
}

void dos_reset() {
    state = State{};
    listing = Listing{};
    absent = Absent{};
    dirstatus = DirStatus{};
    scan_now = 0;
}
