// The door's shared state and procedures. Plain procedures over fixed-size
// global tables, all zero at start; sizes include the terminating NUL.
#pragma once

#include <cstdint>

// Node table, index = node number, entries 1 to 8 (0 stays empty).
extern char who[9][61];   // caller's name per node (door/state.cpp)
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

// door/
// Kit start-up from the command line, sysop.cfg and username.
void startdoor(int argc, char *argv[]);
// The menu cycle; ends only through od_exit.
[[noreturn]] void mainmenu();
int centers(int row, const char *text);
// The who's-on screen with the menu, from the node tables.
void drawmenu();
// Node `node`'s row of the list, from its first column to the end of its
// text and then `pad` blanks; no line end.
void noderow(int node, int pad);
// The menu's key. While the caller sits at the menu, the rows whose node
// changed on disk are drawn again in place (door.cfg's LiveNodes).
char menukey();
// door.cfg keyword lines the kit passes on (its config_callback).
bool doorkeyword(const char *keyword, const char *value);

// The filesystems under the board said once when they are shared (the door
// directory noted at start-up, the rest at the first node scan).
void notedoordir();
void notefilesystems();

int loadsysopcfg();
int getdrivenumber(const char *text);
void leftstr(char *dst, const char *src, int n);

// hostdata/
void whoson();
// The node tables read again, in the main work directory (current): the
// work of whoson once the directory is reached.
void scannodes();
// Asks the kit to watch the files the chosen board keeps its nodes in.
void watchnodes();
void loadquestions();
int loaduser();
int loadreg(int n);

// features/
void onlinemessage(int node);
// 0 sent; -1 not written; hostrefused: the board would not take one for
// that node now; pagewaiting: its page file still holds one the board has
// not taken (left as it is). Each is told to the caller before it returns.
int sendmessage(int node);
constexpr int pagewaiting = 2;
void viewguest();
