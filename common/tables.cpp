// The door's shared tables. Static storage: all zero when the door starts.
#include "common/tables.h"

#include <cstring>

char who[9][61];   // caller's name per node, from whoson.<N>
char where[9][81]; // caller's activity per node, from whoson.<N>

char username[41];        // the name pages are signed with
char msgtext[81];         // the line being sent to another node
std::int16_t sentmail[9]; // nodes already messaged this run

char systemname[61];     // BBS name, first line of sysop.cfg
char sysopname[41];      // sysop's name, second line (kept, unused)
std::int16_t sysoplevel; // sysop security level (kept, unused)
char pagename;           // 'A': sign pages with the caller's alias
char message_allow;      // 'N': refuse pages to a caller entering a message
std::int16_t totalnodes; // rows of the who's-on list, highest pageable node
char mworkpath[41];      // host's main work directory (whoson.N, page.00N)
std::int16_t mworkdrive; // drive of mworkpath, 1 = A, 0 = none
char grdir[61];          // guest registry directory

unsigned char ask[3007]; // image of gr.que
std::int16_t ng;         // number of guests in guest.usr
char uname[1000][40];    // guest names, slot k = guest k
unsigned char ans[2203]; // image of one user<N> file

void tables_reset() {
    std::memset(who, 0, sizeof who);
    std::memset(where, 0, sizeof where);
    std::memset(username, 0, sizeof username);
    std::memset(msgtext, 0, sizeof msgtext);
    std::memset(sentmail, 0, sizeof sentmail);
    std::memset(systemname, 0, sizeof systemname);
    std::memset(sysopname, 0, sizeof sysopname);
    sysoplevel = 0;
    pagename = 0;
    message_allow = 0;
    totalnodes = 0;
    std::memset(mworkpath, 0, sizeof mworkpath);
    mworkdrive = 0;
    std::memset(grdir, 0, sizeof grdir);
    std::memset(ask, 0, sizeof ask);
    ng = 0;
    std::memset(uname, 0, sizeof uname);
    std::memset(ans, 0, sizeof ans);
}
