// Finding the board's drop file: the configured location (a directory, a
// file name, or both), the current directory, then the directories that RA,
// QUICK, PCB and BBS name. In each place BBSDEV.DRP first, then
// DOOR32.SYS, then the older formats in their usual order. Names are found
// without regard to case.
#pragma once

#include "kit/doorkit.h"
#include "kit/dropfile/drop_formats.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Which file a path led to when it was read: device and inode, so the
// write-back can tell the board's own file from one put in its place.
struct DropFileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const DropFileId &) const = default;
};

struct FoundDrop {
    ODDropKind kind = ODDropKind::none;
    std::string path;  // host path of the file
    std::string bytes; // as read, for the write-back
    DropFileId id;
    DropInfo info;
};

// The file's format as its name tells it (case-blind); for DORINFO<n>.DEF
// also the node n. nullopt for any other name.
struct DropName {
    ODDropKind kind;
    int node = 0;
};
std::optional<DropName> drop_name_kind(std::string_view file_name);

// The names DORINFO may go by for `node`, the node's own first, then
// DORINFO1.DEF. Nodes from 10 up are written as DORINFO10.DEF, in hex
// (DORINFOA.DEF to DORINFOF.DEF), or as 0 for node 10 and g, h... from
// node 17 on.
std::vector<std::string> dorinfo_names(int node);

// The first drop file that reads as its format. node: the node number
// settled so far (0 when not known), for DORINFO<n>.DEF. BBSDEV.DRP is
// found first by the path in BBSDEV_DRP, and when that is set nothing else
// is looked for. A BBSDEV.DRP that breaks its format ends the search:
// nullopt, and `error` (when given) says which file, line and rule.
std::optional<FoundDrop> drop_search(std::string_view info_path, int node,
                                     std::string *error = nullptr);

// Where a search that found nothing looked, for the sysop: each place as
// given (the drop-file location, the current directory, RA, QUICK, PCB,
// BBS) and the host directory it stands for, or that it is none.
std::string drop_search_places(std::string_view info_path);

// The host path of the file `name` in the directory `dir`, taken as the
// search takes a place: a DOS path when it names a directory through the
// drive map, else a host directory when it begins with "/"; the name found
// without regard to case. nullopt when it is not there.
std::optional<std::string> drop_find_in_directory(std::string_view dir,
                                                  const std::string &name);
// The files beside a DOOR32.SYS that the kit would have rewritten had it
// read them (EXITINFO.BBS, CHAIN.TXT, SFDOORS.DAT, DOOR.SYS), those that
// read as their format, lie in the same directory (not through a link to
// another) and name the same caller: the same name, or the same alias
// (case-blind), and the same node when both give one. Anything else
// beside it is the board's own business and is left out.
std::vector<FoundDrop> drop_siblings(const FoundDrop &door32);

// Reads a whole regular file of at most `limit` bytes without blocking on
// it; false for anything else (a directory, a FIFO, a device, too big).
// `id`, when given, gets the file's device and inode.
bool drop_read_file(const std::string &path, std::size_t limit,
                    std::string &bytes, DropFileId *id = nullptr);
