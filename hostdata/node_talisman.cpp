// Talisman: <temp>/<N>/node.use holds the caller's name on its first line
// and what they are doing on the second while a caller is on node N; the
// host rewrites it whole at each change (no lock) and deletes it at hang-up.
// A node message is appended to <temp>/<N>/node.msg, which the host shows
// (pipe colour codes) and deletes at its next menu.
#include "hostdata/nodedata.h"

#include "common/tables.h"
#include "hostdata/hostfile.h"
#include "kit/doorkit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t use_limit = 4096;

std::string nodefile(int node, const char *name) {
    return std::string(hostctrl) + "/" + std::to_string(node) + "/" + name;
}

// node.use read until it is whole: the host empties it before it writes.
// 1 read, 0 no caller, -1 never whole.
int readuse(int node, std::string &bytes) {
    std::string path = nodefile(node, "node.use");
    for (int waited = 0;;) {
        if (!hostreadall(path.c_str(), bytes, use_limit, HostLock::none))
            return 0;
        if (bytes.find('\n') != std::string::npos) return 1;
        if (!hostpause(waited)) return -1;
    }
}

// Text for node.msg: the board reads "|" and two characters after it as a
// colour code (|14), so a caller's "|" goes as a blank, as a control
// character does; only the door's own heading carries codes.
std::string plain(const char *s) {
    std::string out = s;
    for (char &c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == '|') c = ' ';
    }
    return out;
}

} // namespace

bool talismannode(int node, const unsigned char *bytes, std::size_t len) {
    const char *s = reinterpret_cast<const char *>(bytes);
    const char *nl = static_cast<const char *>(std::memchr(s, '\n', len));
    if (nl == nullptr) return false;
    std::size_t namelen = std::size_t(nl - s);
    if (namelen > 0 && s[namelen - 1] == '\r') --namelen;
    const char *act = nl + 1;
    std::size_t left = len - std::size_t(act - s);
    const char *end = static_cast<const char *>(std::memchr(act, '\n', left));
    std::size_t actlen = end ? std::size_t(end - act) : left;
    if (actlen > 0 && act[actlen - 1] == '\r') --actlen;

    hosttext(who[node], s, namelen, namecolumn);
    if (who[node][0] == '\0') std::strcpy(who[node], "UNKNOWN USER");
    char text[81];
    hosttext(text, act, actlen, sizeof text - 1);
    hostwhere(node, text);
    nopage[node] = 0;
    return true;
}

std::size_t talismanformat(char *out, std::size_t size, int fromnode,
                           const char *sender, const char *text) {
    int n = std::snprintf(out, size,
                          "|14Message from |15%s |14on Node %d|08:|07\r\n"
                          "\r\n%s\r\n\r\n",
                          plain(sender).c_str(), fromnode, plain(text).c_str());
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

void talismanread(int node) {
    std::string bytes;
    int r = readuse(node, bytes);
    if (r < 0) return; // being rewritten throughout: keep the last view
    if (r == 0 ||
        !talismannode(node,
                      reinterpret_cast<const unsigned char *>(bytes.data()),
                      bytes.size()))
        hostidle(node);
}

int talismansend(int node, const char *sender, const char *text) {
    std::string bytes;
    int use = readuse(node, bytes);
    // No node.use: no caller there to show it.
    if (use == 0 && errno == ENOENT) return hostrefused;
    if (use != 1) return -1;
    char msg[256];
    std::size_t len =
        talismanformat(msg, sizeof msg, od_control.node, sender, text);
    if (len >= sizeof msg) return -1;
    // One write on an append-only descriptor: two senders' messages follow
    // each other whole.
    return hostappend(nodefile(node, "node.msg").c_str(), msg, len, false);
}

// <N>/node.use read, <N>/node.msg appended to or made.
void talismanplaces() {
    hostplace(hostctrl, "", true);
}

void talismanwatch() {
    for (int node = 1; node <= 8; ++node)
        hostwatch(hostctrl, std::to_string(node) + "/node.use");
}
