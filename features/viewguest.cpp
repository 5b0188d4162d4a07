// Guest registry viewer: find a guest by name fragment or by the node the
// guest is on, and show the questionnaire answers on one screen.
#include "features/features.h"

#include "common/helpers.h"
#include "common/tables.h"
#include "dos/dos.h"
#include "dos/slot.h"
#include "hostdata/hostdata.h"
#include "kit/doorkit.h"

#include <cstring>

namespace {

// Question numbers of the left column, from row 2 down.
constexpr int leftcolumn[] = {1,  3,  8,  9,  10, 12, 13, 14, 15, 16,
                              17, 18, 19, 11, 20, 21, 22, 23, 24, 30};
// Question numbers of the right column, rows 2 to 10 at column 54.
constexpr int rightcolumn[] = {4, 5, 6, 7, 25, 26, 27, 28, 29};
constexpr int rightcol = 54;

constexpr std::size_t labeloffset = 2511, labelsize = 16;
constexpr std::size_t answeroffset = 2, answersize = 71;

void capitalise(char *s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

void showpair(int k) {
    char label[labelsize + 1];
    char answer[answersize + 1];
    copy_slot(label, ask + labeloffset + labelsize * k, labelsize);
    copy_slot(answer, ans + answeroffset + answersize * k, answersize);
    od_printf("%s: ", label);
    od_set_color(15, 0);
    od_printf("%s\n\r", answer);
}

} // namespace

void viewguest() {
    // Failures are not checked here: the loaders then look in whatever
    // directory is current and report their files as missing.
    char drive[2];
    leftstr(drive, grdir, 1);
    dos_setdrive(getdrivenumber(drive));
    dos_chdir(grdir);

    loadquestions();
    loaduser();

    od_printf("Enter node # or search string for guest that you would like to "
              "view: \n\r");
    od_set_color(11, 0);
    // Large enough for a typed string (41) and for a node's caller name.
    char search[sizeof who[0]];
    od_input_str(search, 41, 1, 127);

    if (std::strlen(search) == 1) {
        int node = search[0] - '0';
        if (node >= 1 && node <= 8)
            copy_slot(search, who[node], sizeof who[node]);
        else
            search[0] = '\0';
    }
    capitalise(search);

    int found = 0;
    for (int i = 1; i <= ng && !found; ++i) {
        char name[sizeof uname[0] + 1];
        copy_slot(name, uname[i], sizeof uname[i]);
        capitalise(name);
        if (std::strstr(name, search)) found = i;
    }
    if (!found) {
        od_printf("`bright red`Search was unsuccessful.\n\r");
        od_printf("`bright cyan`%s `bright red`was not found.\n\r(Press a "
                  "key)\n\r",
                  search);
        od_get_key(TRUE);
        return;
    }

    if (loadreg(found) != 0) return;

    od_clr_scr();
    od_set_color(15, 1);
    od_printf("%80s", "");
    char name[sizeof uname[0] + 1];
    copy_slot(name, uname[found], sizeof uname[found]);
    od_set_cursor(1, 20);
    od_printf("Viewing Guest Registry for %s \n\r", name);

    for (int k : leftcolumn) {
        od_set_color(1, 0);
        showpair(k);
    }
    int row = 2;
    for (int k : rightcolumn) {
        od_set_color(1, 0);
        od_set_cursor(row++, rightcol);
        showpair(k);
    }

    od_set_color(1, 0);
    // Column 0 is refused by the kit, so the cursor stays after the last
    // line printed.
    od_set_cursor(23, 0);
    od_get_key(TRUE);
}
