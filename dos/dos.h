// DOS file services on Linux: drive letters mapped to host directories, a
// current directory per drive, case-blind names and DOS text-mode files.
//
// Drive letters come from DOOR_DRIVE_<letter> (DOOR_DRIVE_C=/srv/bbs maps C:
// to /srv/bbs). An unmapped C: is the host root; every other unmapped drive
// does not exist. Drive numbers count from 1 = A. A path never leaves its
// drive's root: ".." at the root stays there.
#pragma once

#include <cstddef>
#include <string>

// Current drive and directory. Each returns 0 on success, -1 on failure and
// leaves the current drive and directory as they were on failure.
int dos_setdrive(int drive);     // 1 = A ... 26 = Z
int dos_getdrive();              // the current drive number
int dos_chdir(const char *path); // "C:\BBS", "\BBS", "MWORK", "..", ...
std::string dos_getcwd();        // "C:\BBS\MWORK" style, for messages
std::string dos_host_cwd();      // host path of the current directory

// Host path for a DOS path, every existing component found case-blind.
// When the last component has no match and may_create is true, it is kept
// as written (a new file). Returns false when the path cannot be resolved.
bool dos_resolve(const char *path, bool may_create, std::string &host_path);

// Open files. Names are DOS paths, usually bare names in the current
// directory.
struct DosFile;

enum class DosMode {
    read_binary,  // byte for byte
    read_text,    // every CR dropped, the first Ctrl-Z ends the file
    write_binary, // created or emptied
    write_text,   // created or emptied; each LF stored as CR LF
};

// nullptr when the file cannot be opened. Read opens share the file with
// other programs for reading and writing (DOS deny-none): other nodes keep
// rewriting the files the door reads.
DosFile *dos_open(const char *name, DosMode mode);

// Binary: one read call into buf; returns the bytes read, -1 on error.
long dos_read(DosFile *f, void *buf, std::size_t n);

// Text reading, one character at a time: the next byte, or -1 at the end.
int dos_getc(DosFile *f);
// Puts a character back for the next dos_getc; up to two wait there (a
// reader telling "0x1F" from "0xZ" needs both), the last one put back first.
void dos_ungetc(DosFile *f, int c);

// Writes n bytes (text mode translates LF). Returns 0 when all of it reached
// the file, -1 otherwise.
int dos_write(DosFile *f, const void *buf, std::size_t n);

// Closes the file. Returns 0, or -1 when buffered output could not be
// written.
int dos_close(DosFile *f);

// Forgets drive map and current directories, so the next call reads the
// environment again (tests change DOOR_DRIVE_<letter> between cases).
void dos_reset();
