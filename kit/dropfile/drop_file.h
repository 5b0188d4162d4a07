// The drop file the board leaves for the door: found, read into od_control
// at start-up and written back at exit where its format allows.
#pragma once

#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_search.h"

#include <optional>
#include <string>
#include <vector>

// Fills the caller information; false when no drop file was found or read.
bool drop_file_read();
// After drop_file_read failed: what was wrong with the drop file, when it
// is one read strictly (BBSDEV.DRP); nullptr when none was found.
const char *drop_file_failure();
// BBSDEV.DRP's logoff deadline, seconds since 1970 (UTC); nullopt for any
// other drop file and for none.
std::optional<double> drop_file_deadline();
// Writes the caller's time and the like back at exit, with the door's
// clock as it stands: minutes left (a started one counted whole) and
// seconds left (below 0 once the time is used up).
void drop_file_write_back(int minutes_left, double seconds_left);
// The directories the exit writes in (the drop file's and its siblings',
// and where links to them lead), for the confinement; none when nothing
// is written back.
std::vector<std::string> drop_file_places();
// The sysop hung up: asks the board to drop the caller too, where it takes
// such a request (Synchronet's hangup.now beside its DOOR32.SYS, for a
// caller on a socket or on standard input and output).
void drop_file_hang_up_request();
// Forgets the drop file read at start-up (the kit's reset).
void drop_file_reset();

// Puts what a drop file says into od_control: texts cut to their settings,
// the node only when no other source named one.
void drop_info_apply(const DropInfo &info, ODDropKind kind);

// The new contents of a drop file of `kind` after the door's time, or the
// original when the format is left as the board wrote it.
std::string drop_rewrite(ODDropKind kind, std::string_view original,
                         DoorTime used);
// Replaces the drop file at `path` by `bytes`, when it is still the file
// that was read (`id`, holding the bytes `was`): the new file is written
// beside it under a temporary name with the old one's owner, group and
// mode, then renamed over it, so a failure leaves the old file whole. A
// symbolic link is followed and stays; the file at its end is replaced.
// Where the owner cannot be kept, or the file has other names (hard links),
// it is written over in place instead, only the bytes that change.
enum class DropReplace {
    written,
    changed, // the board changed it meanwhile (`what` says how): left alone
    failed,  // `error` says why; the file is as it was
};
DropReplace drop_replace_file(const std::string &path, std::string_view was,
                              DropFileId id, std::string_view bytes,
                              std::string &what, std::string &error);
