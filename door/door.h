// The door's own procedures: the start-up, the menu and its who's-on
// screen, sysop.cfg and door.cfg's keyword. The door stands on top: it
// calls hostdata/ (the board's files) and features/ (the message sender,
// the guest viewer), which share the tables of common/tables.h with it and
// never call back up into door/.
#pragma once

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
// The keys the menu takes, in one string: the node numbers, V and Q
// (menu.cpp's table, which says what each does).
const char *menukeys();
// The menu's key, one of menukeys(). While the caller sits at the menu, the
// rows whose node changed on disk are drawn again in place (door.cfg's
// LiveNodes).
char menukey();
// door.cfg keyword lines the kit passes on (its config_callback).
bool doorkeyword(const char *keyword, const char *value);

// The filesystems under the board said once when they are shared (the door
// directory noted at start-up, the rest with the main work directory
// current, as the door confines itself).
void notedoordir();
void notefilesystems();
// The node files handed to the kit to watch, when the menu will follow
// them (door.cfg's LiveNodes, and a caller's screen the menu fits); once.
void livewatch();

int loadsysopcfg();
// The door fenced in, once sysop.cfg is read, to the places it reads and
// writes: the main work directory, the guest registry, the host's node
// files (the host chosen here), and what the kit needs of its own.
void confinedoor();
