// DOS file services on Linux: drive letters mapped to host directories, a
// current directory per drive, case-blind names and DOS text-mode files.
//
// Drive letters come from DOOR_DRIVE_<letter> (DOOR_DRIVE_C=/srv/bbs maps C:
// to /srv/bbs). An unmapped C: is the host root; every other unmapped drive
// does not exist. Drive numbers count from 1 = A. A path never leaves its
// drive's root: ".." at the root stays there.
//
// The directory the process starts in is where bare names are found: when it
// lies under a mapped drive, that drive is current with it as its current
// directory; under none, the current drive is C: but relative names are
// found in the start directory (and ".." stops there) until the door changes
// drive, or directory on the current drive.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

// Current drive and directory. Each returns 0 on success, -1 on failure and
// leaves the current drive and directory as they were on failure.
int dos_setdrive(int drive);     // 1 = A ... 26 = Z
int dos_getdrive();              // the current drive number
int dos_chdir(const char *path); // "C:\BBS", "\BBS", "MWORK", "..", ...
std::string dos_getcwd();        // "C:\BBS\MWORK" style, for messages;
                                 // a start directory under no drive as its
                                 // host path
std::string dos_host_cwd();      // host path of the current directory
// The current directory answers now: asked of its filesystem itself, not
// of what this machine keeps of it (a network mount gone away still
// changes directory from its cache for a moment).
bool dos_cwd_reachable();

// The current drive and directory as a whole (a start directory under no
// drive included), to make current again later.
struct DosPlace {
    int drive = 3;
    std::string dir; // "C:\DOORS" style, or the host path when outside
    bool outside = false;
};
DosPlace dos_getplace();
int dos_setplace(const DosPlace &place); // 0, or -1 when it has gone

// Why a DOS path that a call has just failed on (dos_chdir with want_dir,
// or a file's open) cannot be used, for the sysop: where it stops (an
// unmapped drive, a directory that holds no such name), or the host path it
// leads to and the error of that call ("/srv/bbs/MWORK/page.003:
// Permission denied"). Call it right after the failure.
std::string dos_why(const char *path, bool want_dir);

// Host path for a DOS path, every existing component found case-blind.
// When the last component has no match and may_create is true, it is kept
// as written (a new file). Returns false when the path cannot be resolved.
bool dos_resolve(const char *path, bool may_create, std::string &host_path);
// Host path of the entry `name` in the host directory `dir` (outside the
// drive map), found as DOS names are: the exact name, else the first
// case-blind match. False when there is none.
bool dos_find_in_host_dir(const std::string &dir, const char *name,
                          std::string &host_path);

// The filesystem a host directory is on. `shared`: a network or user-space
// filesystem (NFS, SMB/CIFS, FUSE and its kinds such as sshfs, 9p, ...),
// whose files another machine may write: change notices there report only
// this machine's writes. `locks_per_machine`: its record locks exclude
// only on this machine (FUSE, 9p, NFS mounted nolock, SMB nobrl). `kind`
// the mount's type ("nfs4", "cifs", "fuse.sshfs"), empty when local.
// False when the filesystem cannot be asked.
struct DosFsInfo {
    bool shared = false;
    bool locks_per_machine = false;
    std::string kind;
};
bool dos_filesystem(const std::string &dir, DosFsInfo &info);

// A directory's listing, taken for a case-blind lookup, serves every later
// lookup in it from dos_listings_begin to dos_listings_end (a scan of many
// names in one directory lists it once at most), and after that while the
// directory has not changed since.
void dos_listings_begin();
void dos_listings_end();

// Open files. Names are DOS paths, usually bare names in the current
// directory.
struct DosFile;

enum class DosMode {
    read_binary, // byte for byte
    read_text,   // every CR dropped, the first Ctrl-Z ends the file
    // Writes go to a new file beside the named one, which takes its name
    // at dos_close when every write reached it: until then, and for ever
    // when one failed, the old file (or none) stays as it was (but for
    // another user's file written over in place: see dos_open).
    write_binary, // created or replaced
    write_text,   // created or replaced; each LF stored as CR LF
    // As write_text, but a file that holds bytes is never replaced: the
    // open, or the close when another program's file took the name first,
    // fails with errno EEXIST and leaves that file as it is. An empty one
    // is filled (held under an exclusive flock meanwhile, so of two
    // programs filling it at once one only does).
    new_text,
};

// nullptr when the file cannot be opened. Read opens share the file with
// other programs for reading and writing (DOS deny-none): other nodes keep
// rewriting the files the door reads.
//
// Only regular files open: anything else in a file's place (a FIFO, a
// device, a link to /dev/zero) counts as a file that cannot be opened, and
// opening never waits. A file read this way gives at most dos_read_limit
// bytes and then reads as ended. A file opened for writing must not be a
// symbolic link. A new file gets 0666 less the umask; one that replaces
// another keeps that one's mode, owner and group. Where the owner cannot be
// given (the process runs as another user than the file's), the old file
// is written over in place instead, which keeps all three; where it may
// not be written, the new file keeps its group when the process may give
// that alone.
DosFile *dos_open(const char *name, DosMode mode);

// Far more than any file the door or the kit reads (guest.usr, the largest,
// is 40 002 bytes).
constexpr std::size_t dos_read_limit = 64 * 1024;

// A whole file, at most `limit` bytes of it (pass one more than the most a
// format allows to tell a file that is too long), into `bytes`. False when
// it cannot be opened or a read fails; `bytes` is then empty.
bool dos_read_file(const char *name, std::size_t limit, std::string &bytes,
                   DosMode mode = DosMode::read_binary);

// Binary: one read call into buf; returns the bytes read, -1 on error.
long dos_read(DosFile *f, void *buf, std::size_t n);

// Text reading, one character at a time: the next byte, or -1 at the end.
int dos_getc(DosFile *f);

// DOS text held in memory, read as a text-mode file reads it: its body is
// everything before the end mark (the first Ctrl-Z), and dos_text is the
// body with every CR dropped, its lines ending in line feeds alone.
constexpr char dos_end_mark = '\x1a';
std::string_view dos_text_body(std::string_view bytes);
std::string dos_text(std::string_view bytes);
// Puts a character back for the next dos_getc; up to two wait there (a
// reader telling "0x1F" from "0xZ" needs both), the last one put back first.
void dos_ungetc(DosFile *f, int c);

// Writes n bytes (text mode translates LF). Returns 0 when all of it reached
// the file, -1 otherwise.
int dos_write(DosFile *f, const void *buf, std::size_t n);

// Closes the file. Returns 0, or -1 when buffered output could not be
// written; a file written then leaves the old one in its place.
int dos_close(DosFile *f);

// Host files named by host paths (drop files and configuration files the
// board names outside the drive map, and the drop file's write-back), read
// and written through the same table of host calls.
//
// A whole regular file of at most `limit` bytes, read without waiting on
// it; false for anything else (a directory, a FIFO, a device, too big) and
// `bytes` is then empty. `st`, when given, gets the file's status as read.
bool dos_read_host_file(const std::string &path, std::size_t limit,
                        std::string &bytes, struct stat *st = nullptr);
// True when `path` is a host directory (links followed).
bool dos_is_host_dir(const std::string &path);
// A host file opened only when it is a regular file, without waiting on
// it (a FIFO, a terminal or a device in its place would block the door or
// never end): `flags` with O_NONBLOCK, O_NOCTTY and O_CLOEXEC added, and
// `mode` for a file O_CREAT makes. Its descriptor (a DosHost one), or -1;
// errno is the open's or fstat's when one of those failed. `st`, when
// given, gets the file's status as opened.
int dos_open_regular(const char *path, int flags, mode_t mode = 0,
                     struct stat *st = nullptr);
// Makes a new file named `before` + six characters + `after` (`before`
// holds its directory), one no other file had, with `mode` less the umask,
// and opens it for writing: its descriptor (a DosHost one), or -1 with
// errno set. `path` gets its path.
int dos_create_unique(const std::string &before, const std::string &after,
                      mode_t mode, std::string &path);
// Makes a new file beside `target`, in its directory, named
// ".<name>.<six characters>", as dos_create_unique does. `temp` gets its
// path.
int dos_create_beside(const std::string &target, mode_t mode,
                      std::string &temp);
// Removes the files dos_create_beside made for `target` that no rename took
// (their writer killed before it was done): regular files named as it
// names them, and nothing else. For a file one process alone writes, such
// as a node's drop file: another's new file beside it would go too.
void dos_clear_beside(const std::string &target);
// Writes all of `bytes` to `fd` from its offset on; false with errno set.
bool dos_write_all(int fd, const void *bytes, std::size_t n);

// Forgets drive map and current directories, so the next call reads the
// environment again (tests change DOOR_DRIVE_<letter> between cases).
void dos_reset();
