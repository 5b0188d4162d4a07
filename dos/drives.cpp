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
#include <cstdlib>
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

// Finds `name` in host directory `dir`: the exact name first, else the
// case-blind match (the first in byte order, so the choice is stable).
std::optional<std::string> lookup(const std::string &dir, const char *name,
                                  bool want_dir) {
    const DosHost &h = dos_host();
    auto fits = [&](const std::string &entry) {
        struct stat st;
        std::string p = dir;
        if (p.empty() || p.back() != '/') p += '/';
        p += entry;
        if (h.stat(p.c_str(), &st) != 0)
            return !want_dir && h.lstat(p.c_str(), &st) == 0;
        return !want_dir || S_ISDIR(st.st_mode);
    };
    if (fits(name)) return std::string(name);
    // Case-blind matches, in byte order; only the ones that match are
    // checked for their kind, after the listing.
    struct Matches {
        const char *name;
        std::vector<std::string> found;
    } m{name, {}};
    auto each = [](const char *entry, void *context) {
        auto *mm = static_cast<Matches *>(context);
        if (ascii_same(entry, mm->name)) mm->found.emplace_back(entry);
    };
    if (!h.list(dir.c_str(), each, &m)) return std::nullopt;
    std::sort(m.found.begin(), m.found.end());
    for (const std::string &entry : m.found)
        if (fits(entry)) return entry;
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

void dos_reset() {
    state = State{};
}
