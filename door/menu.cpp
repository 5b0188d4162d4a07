// The menu cycle: the who's-on screen drawn from the node tables, the
// menu's keys in one table (a node number sends a message, V views the
// guest registry, Q says goodbye and ends the door) and the cycle itself.
#include "door/door.h"

#include "common/tables.h"
#include "features/features.h"
#include "hostdata/hostdata.h"
#include "kit/doorkit.h"

#include <array>
#include <cstddef>
#include <iterator>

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

void message(char key) {
    onlinemessage(key - '0');
}

void guests(char) {
    viewguest();
}

[[noreturn]] void goodbye(char) {
    od_clr_scr();
    od_set_color(15, 0);
    // The line end counts too: 18 characters give column 31, not 32.
    centers(6, "Returning you to\n\r");
    od_set_color(9, 0);
    centers(8, systemname);
    od_exit(0, FALSE);
}

// The menu's keys, as drawmenu offers them, and what each does. menukey
// takes these and no other.
struct MenuChoice {
    char key;
    void (*choose)(char key);
};
constexpr MenuChoice choices[] = {
    {'1', message}, {'2', message}, {'3', message}, {'4', message},
    {'5', message}, {'6', message}, {'7', message}, {'8', message},
    {'V', guests},  {'Q', goodbye},
};

// The keys of the table in one string, for the kit's key waits.
constexpr auto keylist = [] {
    std::array<char, std::size(choices) + 1> keys{};
    for (std::size_t i = 0; i < std::size(choices); ++i)
        keys[i] = choices[i].key;
    return keys;
}();

} // namespace

const char *menukeys() {
    return keylist.data();
}

void mainmenu() {
    for (;;) {
        whoson();
        drawmenu();
        char key = menukey();
        for (const MenuChoice &choice : choices)
            if (choice.key == key) choice.choose(key);
    }
}
