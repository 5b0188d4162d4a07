// Which board's node data the door reads, and the helpers its readers
// share.
//
//   VELNORA_HOST       dos, synchronet, wwiv, talisman or mystic
//   VELNORA_HOST_DIR   WWIV: the BBS directory (data/, e/); Talisman: its
//                      temp path; Mystic: its data path
//   VELNORA_WWIV_DATA  WWIV's data directory when not <BBS>/data
//   VELNORA_WWIV_SCRATCH  WWIV's scratch directory, %n the instance, when
//                      not <BBS>/e/%n/scratch (both, when relative, are
//                      under the BBS directory)
//   SBBSCTRL, SBBSDATA Synchronet's ctrl and data directories (Synchronet
//                      sets both for every door it runs)
//
// A relative directory (but for WWIV's two under its BBS directory) is
// taken from the directory the door started in, where it was given, not
// from the main work directory the scan runs in.
#include "hostdata/nodedata.h"

#include "door/door.h"
#include "dos/ascii.h"
#include "dos/dos.h"
#include "hostdata/hostfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::int16_t nodesource;
std::int16_t nopage[9];
char hostctrl[512];
char hostdata[512];

namespace {

const struct {
    const char *name;
    std::int16_t source;
} hostnames[] = {
    {"dos", src_dos},           {"synchronet", src_synchronet},
    {"sbbs", src_synchronet},   {"wwiv", src_wwiv},
    {"talisman", src_talisman}, {"mystic", src_mystic},
};

// The directory the door started in: a relative host directory in the
// environment was given from there, before the door changed directory.
std::string startdir;

// `value` as a host directory: a relative one taken from where the door
// started.
std::string fromstart(const char *value) {
    if (value == nullptr || value[0] == '\0') return "";
    if (value[0] == '/' || startdir.empty()) return value;
    return startdir + "/" + value;
}

// A directory setting into its slot; false (and a word on standard error)
// when it is missing or too long. One that is not a directory is taken,
// and said: every node then shows "Waiting for a caller".
bool setdir(char (&slot)[512], const std::string &value, const char *what,
            const char *given) {
    if (value.empty()) {
        std::fprintf(stderr, "velnora: %s is not set\n", what);
        return false;
    }
    if (value.size() >= sizeof slot) {
        std::fprintf(stderr, "velnora: %s is too long\n", what);
        return false;
    }
    std::strcpy(slot, value.c_str());
    struct stat st;
    if (stat(slot, &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (given != nullptr && value != given)
            std::fprintf(stderr, "velnora: %s=%s: %s is not a directory\n",
                         what, given, slot);
        else
            std::fprintf(stderr, "velnora: %s=%s is not a directory\n", what,
                         slot);
    }
    return true;
}

// A host directory named by the variable `what`.
bool setvar(char (&slot)[512], const char *what) {
    const char *given = std::getenv(what);
    return setdir(slot, fromstart(given), what, given);
}

bool haswhoson() {
    for (int n = 1; n <= 8; ++n) {
        char name[] = "whoson.N";
        name[7] = static_cast<char>('0' + n);
        std::string path;
        if (dos_resolve(name, false, path)) return true;
    }
    return false;
}

// WWIV's data or scratch directory: `value` when given (a relative one is
// under the BBS directory, as in WWIV's config.json), else `fallback` under
// it. Empty when there is neither, or a relative one with no BBS directory
// to take it from (said on standard error).
std::string wwivdir(const char *what, const char *value,
                    const std::string &root, const char *fallback) {
    if (value && *value) {
        if (value[0] == '/') return value;
        if (!root.empty()) return root + "/" + value;
        std::fprintf(stderr,
                     "velnora: %s=%s is relative and VELNORA_HOST_DIR names "
                     "no BBS directory to take it from\n",
                     what, value);
        return "";
    }
    return root.empty() ? "" : root + "/" + fallback;
}

std::int16_t settle(std::int16_t source) {
    switch (source) {
    case src_synchronet:
        if (!setvar(hostctrl, "SBBSCTRL") || !setvar(hostdata, "SBBSDATA"))
            return src_dos;
        return source;
    case src_wwiv: {
        const char *given = std::getenv("VELNORA_HOST_DIR");
        std::string root = fromstart(given);
        const char *data = std::getenv("VELNORA_WWIV_DATA");
        const char *scratch = std::getenv("VELNORA_WWIV_SCRATCH");
        std::string d = wwivdir("VELNORA_WWIV_DATA", data, root, "data");
        std::string s =
            wwivdir("VELNORA_WWIV_SCRATCH", scratch, root, "e/%n/scratch");
        bool owndata = data && *data, ownscratch = scratch && *scratch;
        // Empty after a relative one that had no BBS directory: said.
        if (d.empty() && owndata) return src_dos;
        if (!setdir(hostctrl, d,
                    owndata ? "VELNORA_WWIV_DATA" : "VELNORA_HOST_DIR",
                    owndata ? data : given))
            return src_dos;
        // The scratch directory is one per instance: with its %n it is no
        // directory to look at yet.
        if (s.empty()) {
            if (!ownscratch)
                std::fprintf(stderr,
                             "velnora: VELNORA_WWIV_SCRATCH is not set\n");
            return src_dos;
        }
        if (s.size() >= sizeof hostdata) {
            std::fprintf(stderr, "velnora: VELNORA_WWIV_SCRATCH is too long\n");
            return src_dos;
        }
        std::strcpy(hostdata, s.c_str());
        return source;
    }
    case src_talisman:
    case src_mystic:
        if (!setvar(hostctrl, "VELNORA_HOST_DIR")) return src_dos;
        return source;
    }
    return src_dos;
}

} // namespace

void hoststart() {
    char buf[PATH_MAX];
    startdir = getcwd(buf, sizeof buf) ? buf : "";
}

void choosenodesource() {
    hostctrl[0] = hostdata[0] = '\0';
    std::memset(nopage, 0, sizeof nopage);
    const char *host = std::getenv("VELNORA_HOST");
    if (host != nullptr && host[0] != '\0') {
        for (const auto &h : hostnames)
            if (ascii_same(host, h.name)) {
                nodesource = settle(h.source);
                return;
            }
        std::fprintf(stderr,
                     "velnora: VELNORA_HOST=%s names no board the door "
                     "knows; reading whoson files\n",
                     host);
        nodesource = src_dos;
        return;
    }
    // Synchronet sets both for every door; a sysop who keeps a DOS board's
    // whoson files in the main work directory still gets those.
    const char *ctrl = std::getenv("SBBSCTRL");
    const char *data = std::getenv("SBBSDATA");
    if (ctrl && *ctrl && data && *data && !haswhoson())
        nodesource = settle(src_synchronet);
    else
        nodesource = src_dos;
}

void hosttext(char *dst, const void *src, std::size_t len, std::size_t max) {
    const auto *s = static_cast<const unsigned char *>(src);
    std::size_t n = 0;
    while (n < len && n < max && s[n] != '\0') {
        unsigned char c = s[n];
        // Control codes (and DEL) would move the caller's cursor or ring
        // the bell; a backquote would start one of the kit's colour codes.
        dst[n] = (c < 32 || c == 127 || c == '`') ? ' ' : static_cast<char>(c);
        ++n;
    }
    while (n > 0 && dst[n - 1] == ' ')
        --n;
    dst[n] = '\0';
}

const char *activityword(const char *text) {
    // Words as a host shows them; the first that appears, without regard to
    // case, names the door's own text.
    static const struct {
        const char *word;
        const char *activity;
    } words[] = {
        {"door", "In A Door"},
        {"external", "In A Door"},
        {"posting", "Entering A message"},
        {"writing", "Entering A message"},
        {"entering", "Entering A message"},
        {"editor", "Entering A message"},
        {"sending mail", "Entering A message"},
        {"download", "Transferring Files"},
        {"upload", "Transferring Files"},
        {"transfer", "Transferring Files"},
        {"files", "Transferring Files"},
        {"file area", "Transferring Files"},
        {"paging", "Waiting For Node Chat"},
        {"private chat", "Node Chat"},
        {"chat", "Group Chat"},
    };
    for (const auto &w : words)
        for (const char *p = text; *p; ++p)
            if (ascii_starts_with(p, w.word)) return w.activity;
    return nullptr;
}

void hostidle(int node, const char *text) {
    std::strcpy(who[node], text);
    where[node][0] = '\0';
    nopage[node] = 1;
}

void hostwhere(int node, const char *text) {
    const char *mapped = activityword(text);
    if (mapped) text = mapped;
    hosttext(where[node], text, std::strlen(text), wherecolumn);
}

void hostnodes() {
    // One budget for the whole scan's waiting on the host's writers.
    hostscanbegin();
    switch (nodesource) {
    case src_synchronet:
        sbbsread();
        break;
    case src_wwiv:
        wwivread();
        break;
    case src_talisman:
    case src_mystic:
        for (int node = 1; node <= 8; ++node)
            if (nodesource == src_talisman)
                talismanread(node);
            else
                mysticread(node);
        break;
    }
    hostscanend();
    // A node the host has held since the door started has nothing to keep:
    // it shows as idle until it can be read.
    for (int node = 1; node <= 8; ++node)
        if (who[node][0] == '\0') hostidle(node);
}

int hostmessage(int node, const char *sender, const char *text) {
    switch (nodesource) {
    case src_synchronet:
        return sbbssend(node, sender, text);
    case src_wwiv:
        return wwivsend(node, sender, text);
    case src_talisman:
        return talismansend(node, sender, text);
    }
    // Mystic's message file has no safe way in: nothing is sent there.
    return -1;
}
