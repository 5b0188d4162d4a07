#include "door/door.h"

#include "kit/doorkit.h"

#include <cstring>

int centers(int row, const char *text) {
    // Control characters count too: "Returning you to\n\r" is 18 wide here.
    int len = static_cast<int>(std::strlen(text));
    if (len > 80) return -1;
    // 79 or 80 characters give column 0, which the kit ignores: the text
    // then prints where the cursor already is.
    od_set_cursor(row, (80 - len) / 2);
    od_printf("%s\n\r\n\r", text);
    return 0;
}
