#include "kit/dropfile/drop_search.h"

#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "kit/dropfile/drop_table.h"

#include <cstdlib>
#include <sys/stat.h>

namespace {

// A text drop file is a few hundred bytes and EXITINFO.BBS 2363: anything
// past this is not one.
constexpr std::size_t most_drop_bytes = 64 * 1024;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// A place to look: a DOS directory (empty: the current directory) or a
// host directory outside the drive map; `only` limits it to one name.
struct Place {
    std::string dos_dir;
    std::string host_dir; // set for a host directory
    std::string only;
};

// The host path of `name` in `place`, found case-blind.
std::optional<std::string> find_in(const Place &place,
                                   const std::string &name) {
    if (place.host_dir.empty()) {
        std::string dos = place.dos_dir;
        if (!dos.empty() && !is_separator(dos.back()) && dos.back() != ':')
            dos += '\\';
        dos += name;
        std::string host;
        if (!dos_resolve(dos.c_str(), false, host)) return std::nullopt;
        return host;
    }
    std::string host;
    if (!dos_find_in_host_dir(place.host_dir, name.c_str(), host))
        return std::nullopt;
    return host;
}

// A directory as a place: a DOS path when it names a directory through the
// drive map, else a host directory when it begins with "/".
std::optional<Place> directory_place(const std::string &dir) {
    std::string host;
    if (dos_resolve(dir.c_str(), false, host) && dos_is_host_dir(host))
        return Place{dir, "", ""};
    if (dir.front() == '/' && dos_is_host_dir(dir)) return Place{"", dir, ""};
    return std::nullopt;
}

// A location as a place: a directory (DOS path, else a host path), or a
// directory and a drop file's name.
std::optional<Place> place_of(std::string_view location) {
    std::string loc(location);
    std::string host;
    if (auto dir = directory_place(loc)) return dir;
    std::size_t cut = loc.find_last_of("\\/:");
    std::string dir = cut == std::string::npos ? "" : loc.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? loc : loc.substr(cut + 1);
    if (!drop_name_kind(name)) return std::nullopt;
    if (!dir.empty() && dir.front() == '/' &&
        !dos_resolve(dir.c_str(), false, host) && dos_is_host_dir(dir))
        return Place{"", dir, name};
    return Place{dir, "", name};
}

// The file at `path` read as `kind`; what is wrong with it goes to
// `error` when its format says (the file's path before the reader's words).
std::optional<FoundDrop> read_as(const std::string &path, DropName kind,
                                 std::string &error) {
    FoundDrop found;
    if (!drop_read_file(path, most_drop_bytes, found.bytes, &found.id))
        return std::nullopt;
    std::string why;
    auto info = drop_format(kind.kind)->read(found.bytes, kind.node, why);
    if (!why.empty()) error = path + " " + why;
    if (!info) return std::nullopt;
    found.kind = kind.kind;
    found.path = path;
    found.info = std::move(*info);
    return found;
}

std::optional<FoundDrop> try_name(const Place &place, const std::string &name,
                                  std::string &error) {
    auto kind = drop_name_kind(name);
    auto path = find_in(place, name);
    if (!kind || !path) return std::nullopt;
    return read_as(*path, *kind, error);
}

std::optional<FoundDrop> try_dorinfo(const Place &place, int node) {
    std::string error; // DORINFO is never read strictly
    for (const std::string &name : dorinfo_names(node))
        if (auto f = try_name(place, name, error)) return f;
    return std::nullopt;
}

std::optional<FoundDrop> search_place(const Place &place, int node,
                                      std::string &error) {
    std::optional<FoundDrop> found;
    if (!place.only.empty()) {
        found = try_name(place, place.only, error);
    } else {
        for (const DropFormat &format : drop_formats()) {
            found = format.name ? try_name(place, format.name, error)
                                : try_dorinfo(place, node);
            if (found || !error.empty()) break;
        }
    }
    // QuickBBS-style EXITINFO.BBS holds the level's limit where
    // RemoteAccess holds the minutes left; the DORINFO written beside it
    // has the real figure.
    if (found && found->kind == ODDropKind::exitinfo &&
        exitinfo_layout(found->bytes.size()) == ExitinfoLayout::quickbbs) {
        if (auto d =
                try_dorinfo(Place{place.dos_dir, place.host_dir, ""}, node)) {
            found->info.minutes_left = d->info.minutes_left;
            if (found->info.node == 0) found->info.node = d->info.node;
        }
    }
    return found;
}

// Two files are the same caller's when a field of one meaning holds the
// same text in both (the name in both, or the alias in both), case-blind,
// and they give the same node where both give one. One file's alias
// against the other's name says nothing: CHAIN.TXT, which has no node, may
// be another caller's whose alias is this caller's name.
bool same_caller(const DropInfo &a, const DropInfo &b) {
    if (a.node != 0 && b.node != 0 && a.node != b.node) return false;
    auto same = [](std::string_view x, std::string_view y) {
        return !x.empty() && ascii_same(x, y);
    };
    auto name = [](const DropInfo &i) {
        return i.name_is_alias ? std::string_view() : std::string_view(i.name);
    };
    return same(name(a), name(b)) ||
           same(a.alias.value_or(""), b.alias.value_or(""));
}

// The directory of a host path, with links followed; nullopt when it
// cannot be told.
std::optional<std::string> real_directory_of(const std::string &path) {
    std::string real;
    if (!dos_host().realpath(path.c_str(), real)) return std::nullopt;
    std::size_t slash = real.rfind('/');
    return real.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

std::vector<FoundDrop> drop_siblings(const FoundDrop &door32) {
    std::vector<FoundDrop> siblings;
    Place beside;
    std::string_view path = door32.path;
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        beside.host_dir = ".";
    else
        beside.host_dir = std::string(path.substr(0, slash == 0 ? 1 : slash));
    // A file beside it that is a link into another directory (another
    // node's) is not this node's to write.
    std::string here;
    if (!dos_host().realpath(beside.host_dir.c_str(), here)) return siblings;
    for (const DropFormat &format : drop_formats()) {
        if (!format.rewrite || !format.name) continue;
        std::string error; // the files beside are read leniently
        auto found = try_name(beside, format.name, error);
        if (found && found->id != door32.id &&
            same_caller(door32.info, found->info) &&
            real_directory_of(found->path) == here)
            siblings.push_back(std::move(*found));
    }
    return siblings;
}

std::optional<DropName> drop_name_kind(std::string_view file_name) {
    for (const DropFormat &format : drop_formats())
        if (format.name && ascii_same(file_name, format.name))
            return DropName{format.kind, 0};
    if (file_name.size() < 12 ||
        !ascii_same(file_name.substr(0, 7), "DORINFO") ||
        !ascii_same(file_name.substr(file_name.size() - 4), ".DEF"))
        return std::nullopt;
    std::string_view n = file_name.substr(7, file_name.size() - 11);
    char c = ascii_upper(n[0]);
    if (n.size() == 1) {
        if (c >= '1' && c <= '9') return DropName{ODDropKind::dorinfo, c - '0'};
        if (c == '0') return DropName{ODDropKind::dorinfo, 10};
        if (c >= 'A' && c <= 'F')
            return DropName{ODDropKind::dorinfo, c - 'A' + 10};
        if (c >= 'G' && c <= 'Z')
            return DropName{ODDropKind::dorinfo, c - 'A' + 11};
        return std::nullopt;
    }
    int v = 0;
    for (char d : n) {
        if (d < '0' || d > '9' || v > 3276) return std::nullopt;
        v = v * 10 + (d - '0');
    }
    if (v < 10) return std::nullopt;
    return DropName{ODDropKind::dorinfo, v};
}

std::vector<std::string> dorinfo_names(int node) {
    std::vector<std::string> names;
    auto add = [&](const std::string &mid) {
        names.push_back("DORINFO" + mid + ".DEF");
    };
    if (node >= 2 && node <= 9) add(std::to_string(node));
    if (node >= 10) add(std::to_string(node));
    if (node >= 10 && node <= 15) add(std::string(1, char('A' + node - 10)));
    if (node == 10) add("0");
    if (node >= 17 && node <= 36) add(std::string(1, char('A' + node - 11)));
    add("1");
    return names;
}

bool drop_read_file(const std::string &path, std::size_t limit,
                    std::string &bytes, DropFileId *id) {
    struct stat st {};
    if (!dos_read_host_file(path, limit, bytes, &st)) return false;
    if (id) *id = DropFileId{st.st_dev, st.st_ino};
    return true;
}

std::optional<std::string> drop_find_in_directory(std::string_view dir,
                                                  const std::string &name) {
    if (dir.empty()) return std::nullopt;
    auto place = directory_place(std::string(dir));
    if (!place) return std::nullopt;
    return find_in(*place, name);
}

namespace {

// BBSDEV_DRP names the host's BBSDEV.DRP by its absolute path, whatever
// the current directory: when it is set, that file is the drop file.
std::optional<FoundDrop> named_bbsdev(const char *path, std::string &error) {
    std::string p = path;
    if (p.front() != '/') {
        error = "BBSDEV_DRP=" + p + " is no absolute path.";
        return std::nullopt;
    }
    auto found = read_as(p, DropName{ODDropKind::bbsdev, 0}, error);
    if (!found && error.empty())
        error = "BBSDEV_DRP=" + p + " names no file that can be read.";
    return found;
}

// A place the search takes, as the sysop gave it (`what` says where from),
// with the place it is when it is one.
struct Looked {
    std::string what;
    std::string given;
    std::optional<Place> place;
};

// Where the drop file is looked for, in order: the configured location,
// the current directory, then RA, QUICK, PCB and BBS.
std::vector<Looked> places_to_look(std::string_view info_path) {
    std::vector<Looked> places;
    if (!info_path.empty())
        places.push_back({"the drop-file location ", std::string(info_path),
                          place_of(info_path)});
    places.push_back({"the current directory", "", Place{}});
    for (const char *var : {"RA", "QUICK", "PCB", "BBS"}) {
        const char *v = std::getenv(var);
        if (v && *v) places.push_back({std::string(var) + "=", v, place_of(v)});
    }
    return places;
}

std::optional<FoundDrop> search(std::string_view info_path, int node,
                                std::string &error) {
    if (const char *named = std::getenv("BBSDEV_DRP"); named && *named)
        return named_bbsdev(named, error);
    for (const Looked &looked : places_to_look(info_path)) {
        if (!looked.place) continue;
        if (auto found = search_place(*looked.place, node, error);
            found || !error.empty())
            return found;
    }
    return std::nullopt;
}

// The host directory a place stands for, as far as it can be told.
std::string host_directory(const Place &place) {
    if (!place.host_dir.empty()) return place.host_dir;
    if (place.dos_dir.empty()) return dos_host_cwd();
    std::string host;
    if (dos_resolve(place.dos_dir.c_str(), false, host)) return host;
    return place.dos_dir;
}

} // namespace

std::string drop_search_places(std::string_view info_path) {
    std::string said = "No drop file that can be read (";
    for (const DropFormat &format : drop_formats()) {
        if (said.back() != '(') said += ", ";
        said += format.name ? format.name : "DORINFO<n>.DEF";
    }
    said += ") in";
    bool first = true;
    for (const Looked &looked : places_to_look(info_path)) {
        said += first ? " " : "; ";
        first = false;
        said += looked.what + looked.given;
        if (!looked.place) {
            said += " (no such directory or drop file name)";
            continue;
        }
        std::string dir = host_directory(*looked.place);
        if (dir != looked.given) said += " (" + dir + ")";
        if (!looked.place->only.empty()) said += " as " + looked.place->only;
    }
    return said + ".";
}

std::optional<FoundDrop> drop_search(std::string_view info_path, int node,
                                     std::string *error) {
    std::string failure;
    auto found = search(info_path, node, failure);
    if (error) *error = failure;
    return failure.empty() ? found : std::nullopt;
}
