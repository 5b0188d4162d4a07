// The door's shared tables: what door/, hostdata/ and features/ read and
// fill. Plain fixed-size global tables, all zero when the door starts
// (common/tables.cpp); sizes include the terminating NUL. Nothing here
// calls anything: the procedures over these tables are each folder's own.
#pragma once

#include <cstdint>

// Node table, index = node number, entries 1 to 8 (0 stays empty).
extern char who[9][61];   // caller's name per node
extern char where[9][81]; // what the caller is doing per node

extern char username[41];        // name the caller's pages are signed with
extern char msgtext[81];         // the message line being sent
extern std::int16_t sentmail[9]; // 1 once a node was messaged this run

// sysop.cfg
extern char systemname[61];
extern char sysopname[41];
extern std::int16_t sysoplevel;
extern char pagename;      // 'A': sign pages with the alias
extern char message_allow; // 'N': do not disturb a caller entering a message
extern std::int16_t totalnodes;
extern char mworkpath[41];
extern std::int16_t mworkdrive; // 1 = A, 0 = none
extern char grdir[61];

// Guest registry images.
extern unsigned char ask[3007]; // gr.que
extern std::int16_t ng;         // guest count from guest.usr, 0 to 999
constexpr int maxguests = 999;  // uname slots 1 to 999; slot 0 is unused
extern char uname[1000][40];    // guest names, slot k = guest k
extern unsigned char ans[2203]; // one user<N> file

// Every table above back to zero, as when the door starts (door_reset).
void tables_reset();
