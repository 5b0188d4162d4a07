// WWIV: <data>/instance.dat, 100 bytes an instance, instance k at k*100
// (record 0 unused):
//   0 number, 2 user number, 4 flags (1 online, 2 takes messages,
//   4 invisible), 6 location, 8 sub-location, 10 last update (Unix time),
//   14 modem speed, 16 started; little-endian.
// <data>/names.lst: 33 bytes a user, the name (31, upper case, NUL-ended)
// then the user number (16-bit).
//
// WWIV takes a blocking whole-file flock for every open of its own; the
// door asks for a shared one without waiting, tries again for a moment,
// and lets go as soon as it has read. A node message is one JSON file,
// msg<i>.json, in the target instance's scratch directory, which the host
// reads without a lock and deletes: it is written under another name and
// linked into place whole.
#include "hostdata/nodedata.h"

#include "common/tables.h"
#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/host.h"
#include "hostdata/hostfile.h"
#include "kit/doorkit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

enum : unsigned {
    fl_online = 1,
    fl_msgavail = 2,
    fl_invisible = 4,
    loc_wfc = 65535,
};

// Locations: the door's own text where one fits, else the host's words.
const struct {
    unsigned loc;
    const char *text;
} locations[] = {
    {0, "Offline"},
    {1, "Initializing BBS"},
    {2, "Entering A message"}, // sending email
    {3, "Looking Around"},     // main menu
    {4, "Transferring Files"},
    {5, "In A Door"}, // chains
    {13, "Logging On"},
    {14, "Logging Off"},
    {39, "Entering A message"}, // posting
    {41, "Reading Email"},
    {42, "Transferring Files"}, // downloading
    {43, "Transferring Files"}, // uploading
};

unsigned u16(const unsigned char *p) {
    return p[0] | unsigned(p[1]) << 8;
}

// The names.lst limit: far more users than any board has.
constexpr std::size_t names_limit = wwiv_name_size * 65536;

bool readnames(std::string &names) {
    return hostreadall((std::string(hostctrl) + "/names.lst").c_str(), names,
                       names_limit, HostLock::flock);
}

int openinstances() {
    return hostopen((std::string(hostctrl) + "/instance.dat").c_str());
}

// Instance `node`'s record from instance.dat open at `fd`: -2 when there is
// no file (fd -1), -1 when it cannot be read (held throughout), else its
// length.
long readinstance(int fd, int node, unsigned char (&rec)[wwiv_inst_size]) {
    if (fd < 0) return -2;
    return hostread(fd, rec, sizeof rec,
                    static_cast<off_t>(node) * wwiv_inst_size, HostLock::flock);
}

// JSON string body: quotes, backslashes and controls escaped; bytes above
// 127 (CP437 on the caller's line) are not UTF-8, so they go as '?'.
void jsonstring(std::string &out, const char *s) {
    out += '"';
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c == 127) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else if (c > 127) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

} // namespace

unsigned wwivuser(const unsigned char *rec, std::size_t len) {
    if (len < wwiv_inst_size) return 0;
    unsigned flags = u16(rec + 4);
    if (!(flags & fl_online) || (flags & fl_invisible)) return 0;
    int user = static_cast<std::int16_t>(u16(rec + 2));
    return user > 0 ? static_cast<unsigned>(user) : 0;
}

bool wwivreceives(const unsigned char *rec, std::size_t len) {
    if (len < wwiv_inst_size) return false;
    unsigned flags = u16(rec + 4);
    return (flags & fl_online) && (flags & fl_msgavail) &&
           !(flags & fl_invisible);
}

unsigned wwivfind(const unsigned char *names, std::size_t len,
                  const char *name) {
    if (name == nullptr || name[0] == '\0') return 0;
    for (std::size_t at = 0; at + wwiv_name_size <= len; at += wwiv_name_size) {
        const char *slot = reinterpret_cast<const char *>(names + at);
        if (ascii_same(std::string_view(slot, strnlen(slot, 31)), name))
            return u16(names + at + 31);
    }
    return 0;
}

void wwivnode(int node, const unsigned char *rec, std::size_t len,
              const unsigned char *names, std::size_t nameslen) {
    unsigned user = wwivuser(rec, len);
    unsigned loc = len >= wwiv_inst_size ? u16(rec + 6) : loc_wfc;
    if (user == 0 || loc == loc_wfc) return hostidle(node);

    who[node][0] = '\0';
    for (std::size_t at = 0; at + wwiv_name_size <= nameslen;
         at += wwiv_name_size)
        if (u16(names + at + 31) == user) {
            hosttext(who[node], names + at, 31, namecolumn);
            break;
        }
    if (who[node][0] == '\0') std::strcpy(who[node], "UNKNOWN USER");

    const char *text = "Online";
    if (loc >= 5000 && loc <= 5009) text = "Group Chat"; // chat channels
    for (const auto &l : locations)
        if (l.loc == loc) text = l.text;
    hosttext(where[node], text, std::strlen(text), wherecolumn);
    nopage[node] = wwivreceives(rec, len) ? 0 : 1;
}

std::size_t wwivformat(char *out, std::size_t size, int fromnode,
                       unsigned fromuser, int tonode, long long now,
                       const char *sender, const char *text) {
    std::string line = std::string(sender) + ": " + text;
    std::string json = "{\"message_type\":\"user\",\"from_instance\":" +
                       std::to_string(fromnode) +
                       ",\"from_user\":" + std::to_string(fromuser) +
                       ",\"dest_inst\":" + std::to_string(tonode) +
                       ",\"daten\":" + std::to_string(now) + ",\"message\":";
    jsonstring(json, line.c_str());
    json += "}\n";
    if (json.size() >= size) return json.size();
    std::memcpy(out, json.c_str(), json.size() + 1);
    return json.size();
}

void wwivread() {
    // names.lst, the whole user list, is read once a scan, at the first
    // node with a caller, and serves every node after it.
    int fd = openinstances();
    std::string names;
    bool namesread = false, namesheld = false;
    for (int node = 1; node <= 8; ++node) {
        unsigned char rec[wwiv_inst_size];
        long got = readinstance(fd, node, rec);
        if (got == -2) {
            hostidle(node);
            continue;
        }
        if (got < 0) continue; // held throughout: keep what it showed
        if (wwivuser(rec, std::size_t(got)) != 0) {
            if (!namesread) {
                namesread = true;
                namesheld = !readnames(names) && errno == EAGAIN;
            }
            // names.lst held by the host throughout keeps the last view;
            // with no names.lst at all the caller is still shown, as
            // "UNKNOWN USER".
            if (namesheld) continue;
        }
        wwivnode(node, rec, std::size_t(got),
                 reinterpret_cast<const unsigned char *>(names.data()),
                 names.size());
    }
    if (fd >= 0) hostclose(fd);
}

int wwivsend(int node, const char *sender, const char *text) {
    unsigned char rec[wwiv_inst_size];
    int inst = openinstances();
    long got = readinstance(inst, node, rec);
    if (inst >= 0) hostclose(inst);
    if (got < 0) return -1;
    if (!wwivreceives(rec, std::size_t(got))) return hostrefused;

    // The sender's user number, for the host's heading: the caller's
    // handle, else the name, as names.lst spells it.
    std::string names;
    unsigned fromuser = 0;
    if (readnames(names)) {
        const auto *n = reinterpret_cast<const unsigned char *>(names.data());
        fromuser = wwivfind(n, names.size(), od_control.user_handle);
        if (fromuser == 0)
            fromuser = wwivfind(n, names.size(), od_control.user_name);
    }
    char json[1024];
    std::size_t len =
        wwivformat(json, sizeof json, od_control.node, fromuser, node,
                   static_cast<long long>(std::time(nullptr)), sender, text);
    if (len >= sizeof json) return -1;

    std::string dir = hostdata;
    for (std::size_t at; (at = dir.find("%n")) != std::string::npos;)
        dir.replace(at, 2, std::to_string(node));

    // Written whole under a name the host does not look at, then linked
    // to the first free msg<i>.json: the host never sees half of it, and
    // two senders never take one name.
    const DosHost &h = dos_host();
    std::string tmp;
    int fd = dos_create_unique(dir + "/velnora-", ".tmp", 0666, tmp);
    if (fd < 0) return -1;
    bool ok = h.write(fd, json, len) == static_cast<ssize_t>(len);
    if (h.close(fd) != 0) ok = false;
    int result = -1;
    for (int i = 0; ok && i < 1000; ++i) {
        std::string name = dir + "/msg" + std::to_string(i) + ".json";
        if (h.link(tmp.c_str(), name.c_str()) == 0) {
            result = 0;
            break;
        }
        if (errno != EEXIST) break;
    }
    h.unlink(tmp.c_str());
    return result;
}

// instance.dat and names.lst read; the message made in the target
// instance's scratch directory: with %n in its path, in the directory the
// instances' scratch directories are under (an instance started after the
// door has its own made there).
void wwivplaces() {
    hostplace(hostctrl, "", false);
    std::string scratch = hostdata;
    if (std::size_t at = scratch.find("%n"); at != std::string::npos)
        scratch.erase(scratch.rfind('/', at) + 1);
    hostplace(scratch.c_str(), "", true);
}

void wwivwatch() {
    hostwatch(hostctrl, "instance.dat");
    hostwatch(hostctrl, "names.lst");
}
