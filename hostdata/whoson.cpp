// Node status scan: whoson.1 to whoson.8 in the host's main work directory.
// Each file starts with the caller's name (31 bytes, NUL-terminated) and a
// little-endian 16-bit activity code. Other boards' node data is read by
// hostnodes (nodedata.h) once the scan has reached the main work directory.
#include "hostdata/hostdata.h"

#include "common/tables.h"
#include "dos/dos.h"
#include "dos/slot.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Activity code to text; null keeps the node's previous text.
const char *const activities[] = {
    "Looking Around",        nullptr,     "Transferring Files",
    "Entering A message",    "In A Door", "Group Chat",
    "Waiting For Node Chat", "Node Chat",
};
constexpr unsigned nactivities = sizeof activities / sizeof activities[0];

constexpr int record_size = 128;
constexpr int name_size = 31;

// A caller given the door's last word has this long to press a key before
// the door goes by itself: a board whose files have gone (a network mount
// lost) gets its node back whether or not anyone is at the keyboard.
constexpr double lastwordseconds = 3;

// The main work directory cannot be reached: the door cannot work.
[[noreturn]] void tellandexit(const char *message) {
    od_printf("%s", message);
    od_printf("Press any key to exit.");
    od_get_key_within(lastwordseconds);
    od_exit(1, FALSE);
}

void readnode(int node) {
    char name[] = "whoson.N";
    name[7] = static_cast<char>('0' + node);
    DosFile *f = dos_open(name, DosMode::read_binary);
    if (f == nullptr) {
        std::strcpy(who[node], "Waiting for a caller");
        return;
    }
    unsigned char record[record_size];
    long got = dos_read(f, record, sizeof record);
    dos_close(f);
    // The host may be rewriting the file right now; a short read keeps
    // what the node showed last time.
    if (got < record_size) return;

    copy_slot(who[node], record, name_size);
    blank_controls(who[node], sizeof who[node]);

    unsigned code = record[name_size] | record[name_size + 1] << 8;
    if (code < nactivities && activities[code] != nullptr)
        std::strcpy(where[node], activities[code]);
}

} // namespace

// The sysop is told where the main work directory leads and why it cannot
// be entered; the caller sees the board's own words.
void tellsysop() {
    std::string why = !mworkpath[0]     ? "empty"
                      : mworkdrive == 0 ? "no drive letter A to L"
                                        : dos_why(mworkpath, true);
    std::fprintf(stderr, "sysop.cfg: main work directory %s: %s\n", mworkpath,
                 why.c_str());
}

void whoson() {
    if (dos_setdrive(mworkdrive) != 0) {
        tellsysop();
        tellandexit("An error has occured!!\n\r"
                    "Could not find drive for node 1!!!\n\r");
    }
    if (dos_chdir(mworkpath) != 0 || !dos_cwd_reachable()) {
        tellsysop();
        tellandexit("An error has occured!!\n\r"
                    "Could not find path for mwork directory!!!\n\r");
    }
    scannodes();
}

void scannodes() {
    // Eight names looked up case-blind in one directory (and the first
    // scan's look for any): listed once at most, and not at all while each
    // is found as written or in capitals.
    dos_listings_begin();
    if (nodesource == src_unchosen) choosenodesource();
    if (nodesource != src_dos)
        hostnodes();
    else
        for (int node = 1; node <= 8; ++node)
            readnode(node);
    dos_listings_end();
}
