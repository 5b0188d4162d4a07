// The host's own files, outside the drive map: opened by host path, read
// in one call under the lock the host itself honours, never kept open, and
// never waited on for longer than a moment.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// How the host guards a file against half-written reads.
enum class HostLock {
    none,  // Talisman, Mystic: nothing; a half file is read again
    range, // Synchronet: fcntl record locks (open-file-description locks)
    flock, // WWIV: whole-file flock
};

// A regular file opened read-only (or read-write), never waiting on a FIFO
// or device; -1 otherwise.
int hostopen(const char *path, bool write = false);
// Closes a descriptor hostopen gave.
void hostclose(int fd);

// n bytes at `at`, read in one call under a shared lock of those bytes
// (range) or of the file (flock), taken without waiting and tried again
// while a writer holds it (see hostpause). The bytes read, or -1 (errno
// EAGAIN when the writer kept its lock).
long hostread(int fd, void *buf, std::size_t n, off_t at, HostLock lock);

// A whole file, at most `limit` bytes, read the same way. False when it
// cannot be opened or read (errno EAGAIN when a writer kept its lock).
bool hostreadall(const char *path, std::string &bytes, std::size_t limit,
                 HostLock lock);

// An exclusive record lock on [at, at+len) (len 0: to the end), taken
// without waiting and tried again for a moment. 0, or -1.
int hostwritelock(int fd, off_t at, off_t len);
void hostunlock(int fd, off_t at, off_t len);

// Appends n bytes in one write to `path`, made when missing (never through
// a symbolic link), under an exclusive lock of the whole file when
// `lockwhole`. The file ends whole or as it was: a short write is cut
// back, and so is a whole one the close then fails. 0, or -1. `at`, when given,
// gets the offset the bytes went to.
int hostappend(const char *path, const void *buf, std::size_t n, bool lockwhole,
               off_t *at = nullptr);

// Takes back n bytes appended at `at` (hostappend with lockwhole), under the
// same whole-file lock, when they are still the file's end: no one has read
// them or added to the file since. 0 taken back, or -1 (left as it is).
int hosttakeback(const char *path, off_t at, std::size_t n);

// How long the door waits on a host's writer. Outside a node scan each file
// has a moment of its own (half a second). Within one, from hostscanbegin
// to hostscanend, every file's waiting comes out of one budget for the whole
// scan (half a second in all); once that is spent, or a signal has arrived
// since the scan began, each file still gets one try, without waiting, and
// a node not read keeps what it showed. Signals from outside the process
// are held through the scan, and taken at its first pause or at its end.
void hostscanbegin();
void hostscanend();
// Pauses before the next try of one file, `waited` counting its pauses (0
// at its first). False when there is to be no next try: the file's moment
// or the scan's budget is spent.
bool hostpause(int &waited);

// No scan under way (one that is ends as hostscanend ends it, the signals
// it held let through), its budget unspent, as when the door starts
// (door_reset).
void hostfile_reset();
