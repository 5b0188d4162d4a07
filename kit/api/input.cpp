// The door's input calls: a key, an answer from a list, a line.
#include "kit/doorkit.h"
#include "kit/session/kit_state.h"

#include <cctype>

char od_get_key(int wait) {
    od_init();
    return kit_next_key(wait != 0);
}

char od_get_key_within(double seconds) {
    od_init();
    return kit_next_key_within(seconds);
}

char od_get_answer(const char *keys) {
    od_init();
    for (;;) {
        int c = std::toupper(static_cast<unsigned char>(kit_next_key(true)));
        for (const char *k = keys; *k; ++k)
            if (std::toupper(static_cast<unsigned char>(*k)) == c) return *k;
    }
}

void od_input_str(char *buffer, int max, unsigned char lowest,
                  unsigned char highest) {
    od_init();
    int length = 0;
    for (;;) {
        char c = kit_next_key(true);
        auto code = static_cast<unsigned char>(c);
        if (c == '\r') {
            kit_write("\n\r");
            break;
        }
        if (c == 8 || c == 127) {
            if (length > 0) {
                --length;
                kit_write("\b \b");
            }
            continue;
        }
        // A control code is never a character of a line: echoed it would be
        // a command to the caller's terminal (an ENQ makes some answer with
        // their name, typed back into the door), and the caller's cursor
        // keys arrive as such codes.
        if (code < 0x20) continue;
        if (code >= lowest && code <= highest && length < max) {
            buffer[length++] = c;
            kit_write(std::string_view(&c, 1));
        }
    }
    buffer[length] = '\0';
    kit_leave_if_due();
}
