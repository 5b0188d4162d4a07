// leftstr: the first characters of a string, in a buffer of the caller's.
#include "common/helpers.h"

#include <cstring>

void leftstr(char *dst, const char *src, int n) {
    std::size_t len = std::strlen(src);
    if (n < 0) n = 0;
    if (len > static_cast<std::size_t>(n)) len = static_cast<std::size_t>(n);
    std::memmove(dst, src, len);
    dst[len] = '\0';
}
