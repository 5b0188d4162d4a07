// Which board's node data the door reads: every host the door knows, one
// row each, and the one the environment names.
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

#include "common/tables.h"
#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "hostdata/hostdata.h"
#include "hostdata/hostfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::int16_t nodesource;

namespace {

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
    if (!dos_is_host_dir(slot)) {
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

bool settlesbbs() {
    return setvar(hostctrl, "SBBSCTRL") && setvar(hostdata, "SBBSDATA");
}

bool settlewwiv() {
    const char *given = std::getenv("VELNORA_HOST_DIR");
    std::string root = fromstart(given);
    const char *data = std::getenv("VELNORA_WWIV_DATA");
    const char *scratch = std::getenv("VELNORA_WWIV_SCRATCH");
    std::string d = wwivdir("VELNORA_WWIV_DATA", data, root, "data");
    std::string s =
        wwivdir("VELNORA_WWIV_SCRATCH", scratch, root, "e/%n/scratch");
    bool owndata = data && *data, ownscratch = scratch && *scratch;
    // Empty after a relative one that had no BBS directory: said.
    if (d.empty() && owndata) return false;
    if (!setdir(hostctrl, d, owndata ? "VELNORA_WWIV_DATA" : "VELNORA_HOST_DIR",
                owndata ? data : given))
        return false;
    // The scratch directory is one per instance: with its %n it is no
    // directory to look at yet.
    if (s.empty()) {
        if (!ownscratch)
            std::fprintf(stderr, "velnora: VELNORA_WWIV_SCRATCH is not set\n");
        return false;
    }
    if (s.size() >= sizeof hostdata) {
        std::fprintf(stderr, "velnora: VELNORA_WWIV_SCRATCH is too long\n");
        return false;
    }
    std::strcpy(hostdata, s.c_str());
    return true;
}

// Talisman's temp path, Mystic's data path.
bool settlehostdir() {
    return setvar(hostctrl, "VELNORA_HOST_DIR");
}

bool settledos() {
    return true;
}

// The main work directory is the door's own place (confinedoor).
void dosplaces() {}

// Talisman and Mystic keep a file a node.
void talismanall() {
    for (int node = 1; node <= 8; ++node)
        talismanread(node);
}

void mysticall() {
    for (int node = 1; node <= 8; ++node)
        mysticread(node);
}

// Every board the door reads node data from, one row each: the names
// VELNORA_HOST knows it by, where its directories come from, how its nodes
// are read, how it takes a node message (none: it takes none the door can
// leave safely), the files to watch at the menu and the places its files
// take in the door's confinement.
const struct NodeHost {
    const char *names[2];
    std::int16_t source;
    // Its directories from the environment; false (said on standard error)
    // when they cannot be had, and the door reads whoson files instead.
    bool (*settle)();
    void (*read)(); // nodes 1 to 8 into the tables
    int (*send)(int node, const char *sender, const char *text);
    void (*watch)();
    void (*places)(); // what its files need of the confinement
} nodehosts[] = {
    {{"dos"}, src_dos, settledos, nullptr, nullptr, whosonwatch, dosplaces},
    {{"synchronet", "sbbs"},
     src_synchronet,
     settlesbbs,
     sbbsread,
     sbbssend,
     sbbswatch,
     sbbsplaces},
    {{"wwiv"}, src_wwiv, settlewwiv, wwivread, wwivsend, wwivwatch, wwivplaces},
    {{"talisman"},
     src_talisman,
     settlehostdir,
     talismanall,
     talismansend,
     talismanwatch,
     talismanplaces},
    {{"mystic"},
     src_mystic,
     settlehostdir,
     mysticall,
     nullptr,
     mysticwatch,
     mysticplaces},
};

const NodeHost *hostnamed(const char *name) {
    for (const NodeHost &h : nodehosts)
        for (const char *n : h.names)
            if (n != nullptr && ascii_same(name, n)) return &h;
    return nullptr;
}

const NodeHost *hostof(std::int16_t source) {
    for (const NodeHost &h : nodehosts)
        if (h.source == source) return &h;
    return nullptr;
}

std::int16_t settle(const NodeHost &host) {
    if (!host.settle()) return src_dos;
    return host.source;
}

} // namespace

void hoststart() {
    if (!dos_host().getcwd(startdir)) startdir.clear();
}

void nodedata_reset() {
    nodesource = src_unchosen;
    startdir.clear();
    hostshared_reset();
}

void choosenodesource() {
    hostctrl[0] = hostdata[0] = '\0';
    std::memset(nopage, 0, sizeof nopage);
    const char *host = std::getenv("VELNORA_HOST");
    if (host != nullptr && host[0] != '\0') {
        if (const NodeHost *h = hostnamed(host)) {
            nodesource = settle(*h);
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
        nodesource = settle(*hostof(src_synchronet));
    else
        nodesource = src_dos;
}

void hostnodes() {
    const NodeHost *host = hostof(nodesource);
    // One budget for the whole scan's waiting on the host's writers.
    hostscanbegin();
    if (host != nullptr && host->read != nullptr) host->read();
    hostscanend();
    // A node the host has held since the door started has nothing to keep:
    // it shows as idle until it can be read.
    for (int node = 1; node <= 8; ++node)
        if (who[node][0] == '\0') hostidle(node);
}

int hostmessage(int node, const char *sender, const char *text) {
    const NodeHost *host = hostof(nodesource);
    if (host == nullptr || host->send == nullptr) return -1;
    return host->send(node, sender, text);
}

void hostplaces() {
    if (const NodeHost *host = hostof(nodesource)) host->places();
}

void watchnodes() {
    const NodeHost *host = hostof(nodesource);
    // Not chosen yet: the DOS board's files, as the first scan reads them.
    if (host == nullptr) host = hostof(src_dos);
    host->watch();
}
