// What the readers of every host share: the node tables they fill beside
// the door's own, the directories the chosen host keeps its files in, and
// the helpers that turn a host's text into the door's columns.
#include "hostdata/nodedata.h"

#include "common/tables.h"
#include "dos/ascii.h"

#include <cstring>

std::int16_t nopage[9];
char hostctrl[512];
char hostdata[512];

void hostshared_reset() {
    std::memset(nopage, 0, sizeof nopage);
    std::memset(hostctrl, 0, sizeof hostctrl);
    std::memset(hostdata, 0, sizeof hostdata);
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
