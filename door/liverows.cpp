// The who's-on rows kept up to date while the caller sits at the menu: the
// kit tells the door when a node file changes, the nodes are read again,
// and the rows that read differently are drawn again where they stand
// (the kit sends only the cells that changed). The node tables always hold
// what the screen shows, so the message checks read the rows the caller
// sees.
#include "door/door.h"

#include "common/tables.h"
#include "door/door_state.h"
#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/notice.h"
#include "hostdata/hostdata.h"
#include "kit/doorkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool livenodes = true; // door.cfg: LiveNodes
bool watching = false; // the node files handed to the kit

// Where drawmenu puts things: node i's row, and the cursor it leaves
// below the menu.
int noderowline(int node) {
    return 8 + node;
}
int menuend(int rows) {
    return 14 + rows;
}

int shownrows() {
    return totalnodes > 8 ? 8 : totalnodes < 0 ? 0 : totalnodes;
}

// Columns a node's row takes, or -1 when its text holds something other
// than plain characters (a colour code, a control character) whose width
// on the screen is not its length.
int rowwidth(const char *name, const char *activity) {
    for (const char *t : {name, activity})
        for (const char *p = t; *p; ++p)
            if (*p == '`' || static_cast<unsigned char>(*p) < 32) return -1;
    int n = static_cast<int>(std::strlen(name));
    return 11 + 1 + 6 + (n > 30 ? n : 30) + 2 +
           static_cast<int>(std::strlen(activity));
}

// The menu fits the caller's screen as drawn, so its rows are where
// drawmenu put them.
bool menufits() {
    int length = od_control.user_screen_length;
    return length <= 0 || length >= menuend(shownrows());
}

void redrawrows() {
    char oldwho[9][61];
    char oldwhere[9][81];
    std::memcpy(oldwho, who, sizeof oldwho);
    std::memcpy(oldwhere, where, sizeof oldwhere);
    // Left as it is when the work directory cannot be reached now: the
    // next key's scan says so, as before.
    if (dos_setdrive(mworkdrive) != 0 || dos_chdir(mworkpath) != 0 ||
        !dos_cwd_reachable())
        return;
    scannodes();
    int rows = shownrows();
    bool changed[9] = {};
    bool any = false;
    bool inplace = true;
    for (int i = 1; i <= rows; ++i) {
        changed[i] = std::strcmp(oldwho[i], who[i]) != 0 ||
                     std::strcmp(oldwhere[i], where[i]) != 0;
        any = any || changed[i];
        // A row of 80 columns or more wraps (on some terminals a line
        // further) and moves what lies below it, wherever it is.
        int was = rowwidth(oldwho[i], oldwhere[i]);
        int now = rowwidth(who[i], where[i]);
        if (was < 0 || now < 0 || was >= 80 || now >= 80) inplace = false;
    }
    if (!any) return;
    if (!inplace) {
        drawmenu();
        return;
    }
    for (int i = 1; i <= rows; ++i) {
        if (!changed[i]) continue;
        int was = rowwidth(oldwho[i], oldwhere[i]);
        int now = rowwidth(who[i], where[i]);
        od_set_cursor(noderowline(i), 1);
        // The colour the row's first blanks were drawn in.
        od_set_color(i == 1 ? 2 : 13, 0);
        noderow(i, was > now ? was - now : 0);
    }
    od_set_cursor(menuend(rows), 1);
    od_set_color(12, 0);
}

} // namespace

void livewatch() {
    if (!livenodes || !menufits() || watching) return;
    watching = true;
    watchnodes();
}

char menukey() {
    if (!livenodes || !menufits()) return od_get_answer(menukeys());
    livewatch();
    for (;;) {
        char key = od_get_answer_watched(menukeys());
        if (key != 0) return key;
        redrawrows();
    }
}

namespace {

// LiveNodesReread <seconds>: how often the node files on a shared
// filesystem are looked at again, from a tenth of a second to an hour.
void rereadkeyword(const char *value) {
    char *end = nullptr;
    double seconds = std::strtod(value, &end);
    if (end != value && *end == '\0' && seconds >= 0.1 && seconds <= 3600) {
        od_watch_reread(seconds);
        return;
    }
    std::string said = std::string("door.cfg: LiveNodesReread ") + value +
                       ": not a number of seconds from 0.1 to 3600; the node "
                       "files are read again every 2 seconds";
    dos_notice(said.c_str());
}

} // namespace

bool doorkeyword(const char *keyword, const char *value) {
    if (ascii_same(keyword, "LiveNodesReread")) {
        rereadkeyword(value);
        return true;
    }
    if (!ascii_same(keyword, "LiveNodes")) return false;
    for (const char *yes : {"Yes", "On", "True", "1"})
        if (ascii_same(value, yes)) {
            livenodes = true;
            return true;
        }
    for (const char *no : {"No", "Off", "False", "0"})
        if (ascii_same(value, no)) {
            livenodes = false;
            return true;
        }
    // Said with the file and line, where the kit's own notices go: never
    // down the caller's line.
    od_config_note("not Yes or No; the node list follows the board");
    return true;
}

void liverows_reset() {
    livenodes = true;
    watching = false;
}
