// The drive a one-letter text names, A to L, as sysop.cfg's paths begin.
#include "common/helpers.h"

#include <cctype>

int getdrivenumber(const char *text) {
    if (text[0] == '\0' || text[1] != '\0') return 0;
    int c = std::toupper(static_cast<unsigned char>(text[0]));
    if (c < 'A' || c > 'L') return 0;
    return c - 'A' + 1;
}
