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
#include "hostdata/nodedata.h"

#include "door/door.h"
#include "dos/ascii.h"
#include "dos/dos.h"
#include "hostdata/hostfile.h"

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

// A directory setting into its slot; false (and a word on standard error)
// when it is missing or too long.
bool setdir(char (&slot)[512], const char *value, const char *what) {
    if (value == nullptr || value[0] == '\0') {
        std::fprintf(stderr, "velnora: %s is not set\n", what);
        return false;
    }
    if (std::strlen(value) >= sizeof slot) {
        std::fprintf(stderr, "velnora: %s is too long\n", what);
        return false;
    }
    std::strcpy(slot, value);
    return true;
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

std::int16_t settle(std::int16_t source) {
    switch (source) {
    case src_synchronet:
        if (!setdir(hostctrl, std::getenv("SBBSCTRL"), "SBBSCTRL") ||
            !setdir(hostdata, std::getenv("SBBSDATA"), "SBBSDATA"))
            return src_dos;
        return source;
    case src_wwiv: {
        const char *root = std::getenv("VELNORA_HOST_DIR");
        const char *data = std::getenv("VELNORA_WWIV_DATA");
        const char *scratch = std::getenv("VELNORA_WWIV_SCRATCH");
        // As in WWIV's config.json, a relative directory is taken from
        // the BBS directory, not from wherever the door runs.
        auto under = [root](const char *dir) {
            if (dir[0] == '/' || root == nullptr || root[0] == '\0')
                return std::string(dir);
            return std::string(root) + "/" + dir;
        };
        std::string d = data && *data   ? under(data)
                        : root && *root ? std::string(root) + "/data"
                                        : "";
        std::string s = scratch && *scratch ? under(scratch)
                        : root && *root ? std::string(root) + "/e/%n/scratch"
                                        : "";
        if (!setdir(hostctrl, d.c_str(), "VELNORA_HOST_DIR") ||
            !setdir(hostdata, s.c_str(), "VELNORA_WWIV_SCRATCH"))
            return src_dos;
        return source;
    }
    case src_talisman:
    case src_mystic:
        if (!setdir(hostctrl, std::getenv("VELNORA_HOST_DIR"),
                    "VELNORA_HOST_DIR"))
            return src_dos;
        return source;
    }
    return src_dos;
}

} // namespace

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
