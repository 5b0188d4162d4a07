// Guest registry loaders: gr.que into ask, guest.usr into ng and uname, one
// user<N> file into ans. Each file is opened by its bare name in the current
// directory, read with one call into its buffer and closed at once; control
// codes in its text slots (labels, names, answers) become blanks, as the
// other boards' readers make them.
#include "hostdata/hostdata.h"

#include "common/tables.h"
#include "dos/dos.h"
#include "dos/slot.h"
#include "kit/doorkit.h"

#include <cstdio>
#include <cstring>

namespace {

// Where the text slots begin: gr.que's labels, user<N>'s answers.
constexpr std::size_t labels = 2511;
constexpr std::size_t answers = 2;

// guest.usr as read: the count, followed directly by slot 0 of the name
// table. Static, to keep its 40 KB off the stack; written whole by every
// read before it is copied out, so it carries nothing from one to the next.
unsigned char guestimage[2 + sizeof uname];

// Reads the whole file into buf. A file shorter than buf leaves the rest
// zeroed, so nothing from the file loaded before shows through; a read error
// counts as an empty file for the same reason.
void readimage(DosFile *f, void *buf, std::size_t size) {
    long got = dos_read(f, buf, size);
    dos_close(f);
    if (got < 0) got = 0;
    auto n = static_cast<std::size_t>(got);
    if (n < size) std::memset(static_cast<char *>(buf) + n, 0, size - n);
}

} // namespace

void loadquestions() {
    DosFile *f = dos_open("gr.que", DosMode::read_binary);
    if (!f) {
        od_printf("\n\rWarning, Cannot Find Question File!\n\rPress any key "
                  "to continue.\n\r");
        od_get_key(TRUE);
        return;
    }
    readimage(f, ask, sizeof ask);
    blank_controls(ask + labels, sizeof ask - labels);
}

int loaduser() {
    DosFile *f = dos_open("guest.usr", DosMode::read_binary);
    if (!f) {
        od_printf("\n\rCant open file guest.usr\n\r");
        return -1;
    }
    // Count and name table in one read.
    unsigned char *image = guestimage;
    readimage(f, image, sizeof guestimage);
    std::memcpy(uname, image + 2, sizeof uname);
    blank_controls(uname, sizeof uname);
    int count = static_cast<std::int16_t>(image[0] | image[1] << 8);
    if (count < 0) count = 0;
    if (count > maxguests) count = maxguests;
    ng = static_cast<std::int16_t>(count);
    return 0;
}

int loadreg(int n) {
    char name[24];
    std::snprintf(name, sizeof name, "user%d", n);
    DosFile *f = dos_open(name, DosMode::read_binary);
    if (!f) {
        od_printf("\n\rSorry, that user file no longer exists!\n\rPress any "
                  "key to continue.\n\r");
        od_get_key(TRUE);
        return -1;
    }
    readimage(f, ans, sizeof ans);
    blank_controls(ans + answers, sizeof ans - answers);
    return 0;
}

void guestreg_reset() {
    std::memset(guestimage, 0, sizeof guestimage);
}
