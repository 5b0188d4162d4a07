// The door's watched files: asked for, and heard of in its menu's key wait.
#include "kit/doorkit.h"
#include "kit/session/file_watch.h"
#include "kit/session/kit_state.h"

#include <cctype>

bool od_watch_file(const char *path) {
    od_init();
    return file_watch::add(path);
}

void od_watch_reread(double seconds) {
    file_watch::reread_every(seconds);
}

char od_get_answer_watched(const char *keys) {
    od_init();
    // The destructor switches listening off on both returns below, so it lasts only for this
    // call's key waits.
    struct Listening {
        Listening() { file_watch::listen(true); }
        ~Listening() { file_watch::listen(false); }
    } listening;
    for (;;) {
        int c = std::toupper(static_cast<unsigned char>(kit_next_key(true)));
        // Tested before the key is matched; 0 is never an answer, as the match stops at the list's
        // NUL.
        if (file_watch::handed_over()) return 0;
        // The list's own spelling is returned: with "yN", a typed Y gives y.
        for (const char *k = keys; *k; ++k)
            if (std::toupper(static_cast<unsigned char>(*k)) == c) return *k;
    }
}
