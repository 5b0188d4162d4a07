/*
 * Draws the node list and runs the menu cycle: each pass reads the node tables again, paints the
 * screen, waits for a key and acts on it. The rows drawn here must stay where door/liverows.cpp
 * expects them, since it redraws single rows in place.
 */
#include "door/door.h"

#include "kit/doorkit.h"

void noderow(int node, int pad) {
    // An empty string at width pad prints just the blanks that wipe a longer old text.
    od_printf("           `gray`%d      `bright yellow`%-30s  "
              "`bright magenta`%s%*s",
              node, who[node], where[node], pad, "");
}

void drawmenu() {
    od_clr_scr();
    od_set_color(9, 0);
    centers(2, "Quorvale's");
    od_set_color(11, 0);
    centers(4, "Velnora 1.0");
    od_printf("\n\r");
    od_set_color(15, 0);
    od_printf("          Node    Name                            Where\n\r");
    od_set_color(4, 0);
    od_printf(
        "          "
        "-----------------------------------------------------------\n\r");
    od_set_color(2, 0);
    // The node table has rows 1 to 8 only, whatever sysop.cfg says.
    int rows = totalnodes > 8 ? 8 : totalnodes;
    for (int i = 1; i <= rows; ++i) {
        noderow(i, 0);
        od_printf("\n\r");
    }
    od_set_color(4, 0);
    od_printf("          "
              "===========================================================\n\r"
              "\n\r\n\r");
    od_set_color(15, 0);
    od_printf("         Enter node `bright blue`#`bright white` to send "
              "message,  [`bright blue`V`bright white`]iew Guest Registry,  "
              "[`bright blue`Q`bright white`]uit\n\r\n\r");
    od_set_color(12, 0);
}

namespace {

[[noreturn]] void goodbye() {
    od_clr_scr();
    od_set_color(15, 0);
    // The line end counts too: 18 characters give column 31, not 32.
    centers(6, "Returning you to\n\r");
    od_set_color(9, 0);
    centers(8, systemname);
    od_exit(0, FALSE);
}

} // namespace

void mainmenu() {
    for (;;) {
        whoson();
        drawmenu();
        char key = menukey();
        // Digits above totalnodes pass as well, so onlinemessage can get a node the list does not
        // show.
        if (key >= '1' && key <= '8')
            onlinemessage(key - '0');
        else if (key == 'V')
            viewguest();
        else
            goodbye();
    }
}
