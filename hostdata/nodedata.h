// Node data of the boards the door runs beside. The DOS board's whoson.N and
// page.00N files are the default; Synchronet, WWIV, Talisman and Mystic keep
// who is on each node in files of their own, read here into the same `who`
// and `where` tables, and take node messages their own way.
//
// The record readers are pure: bytes in, the node tables out, so the unit
// tests and fuzz targets drive them without a host. The file side (opens,
// locks, retries) is in hostfile.cpp and each host's own file. A host is
// one row of the table in node_source.cpp (its names, directories, reader,
// messages and watched files), which calls the hosts' own files; those use
// only what node_shared.cpp holds (the tables, the directories and the text
// helpers) and hostwatch, never node_source.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the node data comes from; chosen at the first node scan.
enum : std::int16_t {
    src_unchosen = 0,
    src_dos,        // whoson.N / page.00N in the main work directory
    src_synchronet, // $SBBSCTRL/node.dab, $SBBSDATA/user/name.dat, msgs/
    src_wwiv,       // instance.dat, names.lst, msg<i>.json
    src_talisman,   // <temp>/<N>/node.use, node.msg
    src_mystic,     // chat<N>.dat, read only
};
extern std::int16_t nodesource; // hostdata/node_source.cpp

// 1 when the host would not take a node message for that node (no caller,
// a caller hidden or not taking messages). Zero at start: the DOS board
// takes a page for any node.
extern std::int16_t nopage[9];

// Directories the chosen host keeps its node data in (host paths).
extern char hostctrl[512]; // Synchronet ctrl; WWIV data; Mystic data;
                           // Talisman temp
extern char hostdata[512]; // Synchronet data; WWIV scratch format (%n)

// Notes the directory the door starts in, before anything changes it: a
// relative host directory in the environment is taken from there.
void hoststart();
// Settles nodesource from the environment and the main work directory
// (current when called): VELNORA_HOST names the host; Synchronet is found
// by SBBSCTRL and SBBSDATA when no whoson file is there.
void choosenodesource();
// Fills who/where/nopage for nodes 1 to 8 from the chosen host.
void hostnodes();
// No host chosen, no start directory noted, nopage and the host
// directories empty: node data as when the door starts (door_reset).
void nodedata_reset();
// Sends `text` (already signed) to `node` the chosen host's way.
// 0 delivered; hostrefused when the host would not take it (no caller
// there now, or one who takes no messages); -1 when its files cannot be
// read or written. Nothing of an undelivered message is left behind.
int hostmessage(int node, const char *sender, const char *text);
constexpr int hostrefused = 1;

// nopage, hostctrl and hostdata emptied (nodedata_reset's part of
// node_shared.cpp).
void hostshared_reset();

// Text helpers shared by the readers (node_shared.cpp, as are nopage,
// hostctrl and hostdata).
// Copies at most `max` characters of src (ending at NUL or `len`) into dst,
// control characters turned to blanks and trailing blanks dropped.
void hosttext(char *dst, const void *src, std::size_t len, std::size_t max);
// The door's activity text for a host's free-text activity where one fits
// (a door, a message being written, files, a chat), else null.
const char *activityword(const char *text);
// A node with no caller to show: `text` (by default "Waiting for a
// caller") in the name column, no activity, and no message taken.
void hostidle(int node, const char *text = "Waiting for a caller");
// A host's free-text activity into the node's activity column, as the
// door's own text where activityword finds one.
void hostwhere(int node, const char *text);

// Columns of the who's-on list: names up to 30, activities up to 30.
constexpr std::size_t namecolumn = 30;
constexpr std::size_t wherecolumn = 30;

// Synchronet: one 15-byte node.dab record, the caller's 27-byte name.dat
// record and the node's 128-byte node.exb text (either may be empty).
constexpr std::size_t sbbs_node_size = 15;
constexpr std::size_t sbbs_name_size = 27;
constexpr std::size_t sbbs_ext_size = 128;
unsigned sbbsuser(const unsigned char *rec, std::size_t len); // 0 = none
void sbbsnode(int node, const unsigned char *rec, std::size_t len,
              const unsigned char *name, std::size_t namelen,
              const unsigned char *ext, std::size_t extlen);
bool sbbsreceives(const unsigned char *rec, std::size_t len);
// The message as Synchronet's own node message reads.
std::size_t sbbsformat(char *out, std::size_t size, int fromnode,
                       const char *sender, const char *text);

// WWIV: one 100-byte instance.dat record; names.lst (33-byte records).
constexpr std::size_t wwiv_inst_size = 100;
constexpr std::size_t wwiv_name_size = 33;
unsigned wwivuser(const unsigned char *rec, std::size_t len); // 0 = none
void wwivnode(int node, const unsigned char *rec, std::size_t len,
              const unsigned char *names, std::size_t nameslen);
bool wwivreceives(const unsigned char *rec, std::size_t len);
// The user number names.lst gives `name` (compared without regard to
// case), 0 when it has none.
unsigned wwivfind(const unsigned char *names, std::size_t len,
                  const char *name);
std::size_t wwivformat(char *out, std::size_t size, int fromnode,
                       unsigned fromuser, int tonode, long long now,
                       const char *sender, const char *text);

// Talisman: node.use (two lines, name then activity). False when the file
// is not whole yet (empty, or no activity line).
bool talismannode(int node, const unsigned char *bytes, std::size_t len);
std::size_t talismanformat(char *out, std::size_t size, int fromnode,
                           const char *sender, const char *text);

// Mystic: one 117-byte chat<N>.dat record. False when it is short.
constexpr std::size_t mystic_chat_size = 117;
bool mysticnode(int node, const unsigned char *bytes, std::size_t len);

// Each host's files: nodes read into the tables (each kept as it was when
// the host's writer holds its record throughout), and a message sent.
// Synchronet and WWIV read all eight nodes at once, each shared file
// opened once for them; Talisman and Mystic one node.
void sbbsread();
int sbbssend(int node, const char *sender, const char *text);
void wwivread();
int wwivsend(int node, const char *sender, const char *text);
void talismanread(int node);
int talismansend(int node, const char *sender, const char *text);
void mysticread(int node);

// The files the kit watches at the menu for each host (the DOS board's
// whoson files in the main work directory, current when called).
void sbbswatch();
void wwivwatch();
void talismanwatch();
void mysticwatch();
void whosonwatch();
// `dir`/`name` watched (node_watch.cpp).
void hostwatch(const char *dir, const std::string &name);

// What each host's files need of the door's confinement: the directories
// and files it reads, and those it writes node messages into (the DOS
// board's are the main work directory's, named by the door itself).
void sbbsplaces();
void wwivplaces();
void talismanplaces();
void mysticplaces();
// The chosen host's (node_source.cpp).
void hostplaces();
// `dir`/`name` (`name` empty: `dir` itself) read, or written (node_watch.cpp).
void hostplace(const char *dir, const std::string &name, bool write);
