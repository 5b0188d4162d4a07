// Mystic: <data>/chat<N>.dat, one 117-byte record per node (Pascal
// strings: a length byte, then the characters):
//   0 active, 1 name (30), 32 action (40), 73 location (30), 104 gender,
//   105 age, 106 baud (6), 113 invisible, 114 available, 115 in chat,
//   116 room.
// The host truncates and rewrites it at each change, with no lock that
// holds on Linux: an empty or short read is tried again. Read only: the
// host's message file takes no safe append.
#include "hostdata/nodedata.h"

#include "common/tables.h"
#include "hostdata/hostfile.h"

#include <cstring>
#include <string>

namespace {

// A Pascal string of at most `max` characters at `p`.
void pascal(char *dst, const unsigned char *p, std::size_t max,
            std::size_t column) {
    std::size_t n = p[0] < max ? p[0] : max;
    hosttext(dst, p + 1, n, column);
}

} // namespace

bool mysticnode(int node, const unsigned char *rec, std::size_t len) {
    if (len < mystic_chat_size) return false;
    nopage[node] = 1;
    if (rec[0] == 0 || rec[113] != 0) {
        hostidle(node);
        return true;
    }
    pascal(who[node], rec + 1, 30, namecolumn);
    if (who[node][0] == '\0') std::strcpy(who[node], "UNKNOWN USER");
    char text[41];
    pascal(text, rec + 32, 40, 40);
    hostwhere(node, text);
    return true;
}

void mysticread(int node) {
    std::string path =
        std::string(hostctrl) + "/chat" + std::to_string(node) + ".dat";
    std::string bytes;
    for (int waited = 0;;) {
        if (!hostreadall(path.c_str(), bytes, mystic_chat_size, HostLock::none))
            return hostidle(node);
        if (mysticnode(node,
                       reinterpret_cast<const unsigned char *>(bytes.data()),
                       bytes.size()))
            return;
        if (!hostpause(waited)) return; // never whole: the last view stays
    }
}

void mysticplaces() {
    hostplace(hostctrl, "", false);
}

void mysticwatch() {
    for (int node = 1; node <= 8; ++node)
        hostwatch(hostctrl, "chat" + std::to_string(node) + ".dat");
}
