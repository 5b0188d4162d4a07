// Synchronet: $SBBSCTRL/node.dab, 15 bytes a node (node n at (n-1)*15):
//   0 status, 1 errors, 2 action, 3 user number (16-bit), 5 connection,
//   7 misc flags (16-bit), 9 aux, 11 extended aux; little-endian.
// The caller's alias is record u of $SBBSDATA/user/name.dat (27 bytes, 25
// of name ended by ETX, then CR LF). A node with the EXT flag keeps a
// free-text activity in $SBBSCTRL/node.exb, 128 bytes a node.
//
// Writers lock a record's 15 bytes for a read-modify-write; plain reads
// take no lock. The door reads each record under a shared lock of its
// bytes, so a record being rewritten is read once the writer is done.
#include "hostdata/nodedata.h"

#include "common/tables.h"
#include "dos/host.h"
#include "hostdata/hostfile.h"
#include "kit/doorkit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum : unsigned {
    st_wfc = 0,
    st_inuse = 3,
    st_quiet = 4,
    misc_anon = 1u << 0,
    misc_poff = 1u << 4, // the caller takes no pages
    misc_nmsg = 1u << 11,
    misc_ext = 1u << 12,
    act_xtrn = 8,
};

// Node status: what the list shows in the name column when no caller is
// named. Quiet nodes are the sysop's to see: a caller sees them waiting.
const char *const statuses[] = {
    "Waiting for a caller", "Logging on",
    "New user logging on",  nullptr,
    "Waiting for a caller", "Offline",
    "Networking",           "Waiting for event",
    "Running event",        "Waiting for event",
    "Logging off",
};

// Actions: the door's own text where one fits, else the host's words.
const char *const actions[] = {
    "Looking Around",              // 0 main menu
    "reading messages",            // 1
    "reading mail",                // 2
    "Entering A message",          // 3 sending mail
    "reading text files",          // 4
    "reading sent mail",           // 5
    "Entering A message",          // 6 posting a message
    "Entering A message",          // 7 posting the auto-message
    "In A Door",                   // 8 external program (aux: its index+1)
    "changing defaults",           // 9
    "Transferring Files",          // 10 transfer menu
    "Transferring Files",          // 11 downloading
    "Transferring Files",          // 12 uploading
    "Transferring Files",          // 13 both ways
    "Transferring Files",          // 14 listing files
    "logging on",                  // 15
    "Node Chat",                   // 16 chat with the sysop
    "Group Chat",                  // 17 multinode chat
    "Node Chat",                   // 18 chat with the Guru
    "Group Chat",                  // 19 chat section
    "performing sysop activities", // 20
    "Transferring Files",          // 21 QWK packet
    "Node Chat",                   // 22 private chat
    "Waiting For Node Chat",       // 23 paging for private chat
    "Transferring Files",          // 24 retrieving a file
    nullptr,                       // 25 custom: the node.exb text
};
constexpr unsigned nactions = sizeof actions / sizeof actions[0];
constexpr unsigned nstatuses = sizeof statuses / sizeof statuses[0];

bool isdoortext(const char *text) {
    static const char *const own[] = {
        "Looking Around", "Transferring Files", "Entering A message",
        "In A Door",      "Group Chat",         "Waiting For Node Chat",
        "Node Chat",
    };
    for (const char *o : own)
        if (std::strcmp(o, text) == 0) return true;
    return false;
}

unsigned u16(const unsigned char *p) {
    return p[0] | unsigned(p[1]) << 8;
}

std::string path(const char *dir, const char *name) {
    return std::string(dir) + "/" + name;
}

} // namespace

unsigned sbbsuser(const unsigned char *rec, std::size_t len) {
    if (len < sbbs_node_size) return 0;
    unsigned status = rec[0];
    if (status != st_inuse && status != st_quiet) return 0;
    return u16(rec + 3);
}

bool sbbsreceives(const unsigned char *rec, std::size_t len) {
    return len >= sbbs_node_size && rec[0] == st_inuse &&
           (u16(rec + 7) & misc_poff) == 0;
}

void sbbsnode(int node, const unsigned char *rec, std::size_t len,
              const unsigned char *name, std::size_t namelen,
              const unsigned char *ext, std::size_t extlen) {
    // A node past the end of node.dab is not configured.
    if (len < sbbs_node_size) return hostidle(node);
    unsigned status = rec[0], action = rec[2], misc = u16(rec + 7);
    if (status != st_inuse)
        return hostidle(node, status < nstatuses ? statuses[status]
                                                 : "Waiting for a caller");

    // The alias ends at ETX (or NUL) within its 25 bytes.
    std::size_t n = 0;
    if (namelen >= 25)
        while (n < 25 && name[n] != 0x03 && name[n] != '\0')
            ++n;
    hosttext(who[node], name, n, namecolumn);
    if ((misc & misc_anon) || who[node][0] == '\0')
        std::strcpy(who[node], "UNKNOWN USER");

    const char *text = action < nactions ? actions[action] : nullptr;
    // An external program with no program named is the board's menu of
    // them, not a door yet.
    if (action == act_xtrn && u16(rec + 9) == 0)
        text = "at external program menu";
    char own[sbbs_ext_size + 1] = "";
    if ((text == nullptr || !isdoortext(text)) && (misc & misc_ext) &&
        extlen >= sbbs_ext_size) {
        hosttext(own, ext, sbbs_ext_size, sbbs_ext_size);
        if (own[0] != '\0') {
            const char *mapped = activityword(own);
            text = mapped ? mapped : own;
        }
    }
    hosttext(where[node], text ? text : "", text ? std::strlen(text) : 0,
             wherecolumn);
    nopage[node] = (misc & misc_poff) ? 1 : 0;
}

std::size_t sbbsformat(char *out, std::size_t size, int fromnode,
                       const char *sender, const char *text) {
    int n =
        std::snprintf(out, size, "\aNode %2d: %s sent you a message:\r\n%s\r\n",
                      fromnode, sender, text);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

namespace {

// A host file opened at its first use in a scan, and closed with the scan.
struct ScanFile {
    const char *dir;
    const char *name;
    bool tried = false;
    int fd = -1;
    int get() {
        if (!tried) {
            tried = true;
            fd = hostopen(path(dir, name).c_str());
        }
        return fd;
    }
    ~ScanFile() {
        if (fd >= 0) hostclose(fd);
    }
};

void readnode(int node, int fd, ScanFile &names, ScanFile &exts) {
    unsigned char rec[sbbs_node_size];
    if (fd < 0) return hostidle(node);
    long got = hostread(fd, rec, sizeof rec,
                        static_cast<off_t>(node - 1) * sbbs_node_size,
                        HostLock::range);
    if (got < 0) return; // held throughout: keep what it showed last time
    std::size_t len = static_cast<std::size_t>(got);

    unsigned char name[sbbs_name_size];
    long namelen = 0;
    if (unsigned user = sbbsuser(rec, len)) {
        int nf = names.get();
        if (nf >= 0) {
            namelen = hostread(nf, name, sizeof name,
                               static_cast<off_t>(user - 1) * sbbs_name_size,
                               HostLock::range);
            // name.dat held by the host throughout (a user being added):
            // keep the caller shown last time rather than lose the name.
            if (namelen < 0 && errno == EAGAIN) return;
        }
    }
    unsigned char ext[sbbs_ext_size];
    long extlen = 0;
    if (len >= sbbs_node_size && (u16(rec + 7) & misc_ext)) {
        int ef = exts.get();
        if (ef >= 0)
            extlen = hostread(ef, ext, sizeof ext,
                              static_cast<off_t>(node - 1) * sbbs_ext_size,
                              HostLock::range);
    }
    sbbsnode(node, rec, len, name, namelen < 0 ? 0 : std::size_t(namelen), ext,
             extlen < 0 ? 0 : std::size_t(extlen));
}

} // namespace

// Each of the three files is opened once a scan, the name and text files
// only when a node needs them.
void sbbsread() {
    ScanFile nodes{hostctrl, "node.dab"};
    ScanFile names{hostdata, "user/name.dat"};
    ScanFile exts{hostctrl, "node.exb"};
    int fd = nodes.get();
    for (int node = 1; node <= 8; ++node)
        readnode(node, fd, names, exts);
}

// As the host sends one itself: the message appended to msgs/nNNN.msg
// under the whole-file lock, then the target's message flag set by a
// locked read-modify-write of its record.
int sbbssend(int node, const char *sender, const char *text) {
    // node.dab opened for writing first: when the flag cannot be set, the
    // message is not left behind either.
    int fd = hostopen(path(hostctrl, "node.dab").c_str(), true);
    if (fd < 0) return -1;
    off_t at = static_cast<off_t>(node - 1) * sbbs_node_size;
    unsigned char rec[sbbs_node_size];
    long got = hostread(fd, rec, sizeof rec, at, HostLock::range);
    if (got < 0 || !sbbsreceives(rec, std::size_t(got))) {
        hostclose(fd);
        return got < 0 ? -1 : hostrefused;
    }

    char msg[256];
    std::size_t len =
        sbbsformat(msg, sizeof msg, od_control.node, sender, text);
    char file[32];
    std::snprintf(file, sizeof file, "msgs/n%03d.msg", node);
    std::string msgpath = path(hostdata, file);
    off_t msgat = 0;
    if (len >= sizeof msg ||
        hostappend(msgpath.c_str(), msg, len, true, &msgat) != 0) {
        hostclose(fd);
        return -1;
    }

    int result = -1;
    if (hostwritelock(fd, at, sbbs_node_size) == 0) {
        if (dos_host().pread(fd, rec, sizeof rec, at) == sbbs_node_size) {
            // A caller who has left since gets nothing (what cannot be
            // taken back below the host clears when the next one logs on).
            if (rec[0] == st_inuse || rec[0] == st_quiet) {
                unsigned misc = u16(rec + 7) | misc_nmsg;
                unsigned char flag[2] = {static_cast<unsigned char>(misc),
                                         static_cast<unsigned char>(misc >> 8)};
                if (dos_host().pwrite(fd, flag, 2, at + 7) == 2) result = 0;
            } else {
                result = hostrefused;
            }
        }
        hostunlock(fd, at, sbbs_node_size);
    }
    hostclose(fd);
    // Not flagged (the record held throughout, or the caller gone): the
    // message is taken out again while it is still the file's end, so a
    // failure leaves the file as it was and a second try is not doubled.
    if (result != 0) hosttakeback(msgpath.c_str(), msgat, len);
    return result;
}

// node.dab read and its message flag set; the caller's name read; the
// message appended in msgs/.
void sbbsplaces() {
    hostplace(hostctrl, "", false);
    hostplace(hostctrl, "node.dab", true);
    hostplace(hostdata, "user", false);
    hostplace(hostdata, "msgs", true);
}

void sbbswatch() {
    hostwatch(hostctrl, "node.dab");
    hostwatch(hostctrl, "node.exb");
    hostwatch(hostdata, "user/name.dat");
}
