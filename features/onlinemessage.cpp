// One-line messages to the caller on another node, left in the host's page
// file page.00N in the main work directory, or sent the way the board the
// node data comes from takes them.
#include "features/features.h"

#include "common/helpers.h"
#include "common/tables.h"
#include "dos/ascii.h"
#include "dos/dos.h"
#include "hostdata/nodedata.h"
#include "kit/doorkit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void pagefailed() {
    od_printf("Cannot open file for output\n\r");
    od_printf("Press any key to continue\n\r");
    od_get_key(TRUE);
}

// A page file the door could not write: the sysop is told where and why
// (the caller, by sendmessage, only that it failed).
int pagefilefailed(const char *filename) {
    std::fprintf(stderr, "%s in the main work directory %s: %s\n", filename,
                 mworkpath, dos_why(filename, false).c_str());
    return -1;
}

// A refusal on a cleared screen: why, and a key to go on.
void pagerefused(const char *why, int node) {
    od_clr_scr();
    od_printf("\n\r\n\r\n\r");
    od_printf(why, node);
    od_printf(" \n\r\n\r                   Press any key to continue\n\r");
    od_get_key(TRUE);
}

const char *const cannotreceive =
    "            Sorry, node %d can not receive an on-line message.\n\r";
const char *const stillwaiting =
    "            Sorry, node %d already has a message waiting.\n\r"
    "           Try again once its caller has seen it.\n\r";

// The name a page is signed with: the first 18 characters of username,
// a control character in it (an ESC, a bell) as a blank, so it is no
// colour code or command on the board that shows it.
void signer(char (&sender)[19]) {
    leftstr(sender, username, 18);
    for (char *p = sender; *p; ++p)
        if (static_cast<unsigned char>(*p) < 32 || *p == 127) *p = ' ';
}

// page.00N is the board's until it takes it (deletes or empties it): one
// that still holds a message is never written over.
int writepage(int node, const char *sender) {
    char filename[24];
    std::snprintf(filename, sizeof filename, "page.00%d", node);

    // The node scan has already reached this directory; if it has gone
    // since, the open below fails and says so.
    dos_setdrive(mworkdrive);
    dos_chdir(mworkpath);

    DosFile *f = dos_open(filename, DosMode::new_text);
    if (!f) return errno == EEXIST ? pagewaiting : pagefilefailed(filename);

    // Text mode stores the LF as CR LF, so the file ends CR LF CR as the
    // host expects.
    char line[19 + 2 + sizeof msgtext + 2];
    int len = std::snprintf(line, sizeof line, "%s: %s\n\r", sender, msgtext);
    int wrote = dos_write(f, line, static_cast<std::size_t>(len));
    int closed = dos_close(f);
    if (closed != 0 && errno == EEXIST) return pagewaiting;
    return wrote == 0 && closed == 0 ? 0 : pagefilefailed(filename);
}

} // namespace

int sendmessage(int node) {
    char sender[19];
    signer(sender);
    int result = nodesource != src_unchosen && nodesource != src_dos
                     ? hostmessage(node, sender, msgtext)
                     : writepage(node, sender);
    if (result == hostrefused)
        pagerefused(cannotreceive, node);
    else if (result == pagewaiting)
        pagerefused(stillwaiting, node);
    else if (result != 0)
        pagefailed();
    return result;
}

void onlinemessage(int node) {
    if (node < 1 || node > totalnodes || node > 8) {
        od_printf("                 Node %d is an invalid node number!\n\r",
                  node);
        od_printf("                     Press any key to continue.\n\r");
        od_get_key(TRUE);
        return;
    }
    if (sentmail[node] == 1) {
        od_printf("                   Message already sent to node %d!\n\r",
                  node);
        od_printf("             You must exit to the bbs to recieve a "
                  "reply.\n\r");
        od_get_key(TRUE);
        return;
    }
    // The node scan stores "Entering A message"; the test is case-blind.
    if (ascii_same(where[node], "Entering A Message") && message_allow == 'N') {
        od_clr_scr();
        od_printf("\n\r\n\r\n\r");
        od_printf("            Sorry, you can not send an on-line message\n\r");
        od_printf("                while a user is Entering a message.\n\r");
        od_printf(" \n\r\n\r                   Press any key to continue\n\r");
        od_get_key(TRUE);
        return;
    }

    // The board itself would not pass a message to this node: no caller
    // there, one hidden from other callers, or one who takes no messages.
    if (nopage[node] == 1) {
        pagerefused(cannotreceive, node);
        return;
    }

    od_printf("`green`Enter message to send to `bright cyan`%s`green`:\n\r",
              who[node]);
    od_set_color(15, 0);
    // Printable characters only: control codes would end up in the host's
    // page file and on the other caller's screen.
    od_input_str(msgtext, 61, 32, 126);
    if (msgtext[0] == '\0') return;

    if (sendmessage(node) != 0) return;
    sentmail[node] = 1;

    od_set_color(11, 0);
    od_clr_scr();
    od_printf("\n\r\n\r\n\r\n\rYour message has been sent to Node %d\n\r",
              node);
    od_printf("If the caller is in a door,\n\rthey will not get your message "
              "till they exit the door.\n\r");
    od_printf("You will need to exit this door before you can recieve a "
              "reply.\n\r");
    od_printf("Press any key to continue.\n\r");
    od_get_key(TRUE);
}
