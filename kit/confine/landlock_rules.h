// The files a confined door may reach, as Landlock rules: reading where it
// reads, writing (and making and replacing files) where it writes, listing
// names where its case-blind lookups walk, nothing else of the file system
// (no other file read or written, nothing executed, no device's ioctl),
// and where the kernel's ABI has them, no TCP bind or connect, no signal
// to a process outside the door, no abstract unix socket outside it.
#pragma once

#include <string>
#include <vector>

struct ConfinePlaces {
    std::vector<std::string> list;  // directories whose entries are looked up
    std::vector<std::string> read;  // files, or directories and what is below
    std::vector<std::string> write; // the same, read, written, made, replaced
};

// The kernel's Landlock ABI version; 0 when it has none (not built in,
// not in the LSM list, or an emulator that does not pass the call on).
int landlock_abi();

struct LandlockOutcome {
    int abi = 0;
    bool applied = false;
    // What the kernel could not do, for the sysop (empty: everything).
    std::string missing;
    // Not applied for want of a descriptor: the door, out of them too,
    // says so itself when it next opens a file.
    bool out_of_descriptors = false;
};

// Restricts the process (no_new_privs must be set) to `places`. A place
// that is not there is left out.
LandlockOutcome landlock_restrict(const ConfinePlaces &places);
