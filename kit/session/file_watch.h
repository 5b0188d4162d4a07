// Files the door asked to hear of (od_watch_file), watched through the
// kernel's change notices (inotify) on their directories, so that a file
// written in place, replaced, made or removed counts, and the wait sleeps
// until one comes: on a local disk nothing is read again on a timer. On a
// shared filesystem (NFS, SMB, FUSE...) the notices tell only of this
// machine's writes, and where the kernel gives none at all there are none:
// those files' status (size and times, and their directory's) is then
// also looked at every `reread_seconds` while the door listens, and a
// difference counts as a change.
//
// A change is handed to the door only while it listens (its menu's key
// wait) and only where the door can draw over its own screen: the caller
// is sent cursor codes, no chat runs, and the kit has written nothing of
// its own (a time or inactivity warning, a chat) since the door last
// cleared the screen. Changes are gathered: the first is handed on
// `settle_seconds` after it came, the next no sooner than
// `interval_seconds` after the one before, however often the board writes.
#pragma once

namespace file_watch {

constexpr double settle_seconds = 0.05;
constexpr double interval_seconds = 0.5;
constexpr double reread_seconds = 2;

// od_watch_file's work: the host path's directory watched (or, while the
// directory is missing, its parent for it to appear). False when no notice
// of the file can come.
bool add(const char *path);

// The seconds between re-reads of the files that need them (from the
// door's configuration); 0 or less keeps the default.
void reread_every(double seconds);

// The door's key wait starts (true) or ends (false).
void listen(bool on);
// The door cleared its screen: what it draws from here is its own again,
// drawn from its files as they are now, so a change already heard of is
// dropped.
void screen_cleared();

// For one round of the wait: the descriptor to poll (-1: none this round,
// as while a change is held back for its time), and the seconds until a
// held change is due (a large number when none is).
int fd();
double seconds_to_due(double now);
// The descriptor is readable: its notices read, matching ones noted.
void ready(double now);
// A change is due and the door may be told of it now: handed over (true)
// and the next one timed from here.
bool hand_over(double now);
// True once after hand_over handed a change over (kit_next_key then returns 0,
// which a key may be too).
bool handed_over();
// Back to no watch at all, its descriptor closed (the kit's reset).
void reset();

} // namespace file_watch
