/*
 * Runs start-up first, because the menu uses the settings it loads.
 */
#include "door/door.h"

int main(int argc, char *argv[]) {
    startdoor(argc, argv);
    mainmenu();
}
