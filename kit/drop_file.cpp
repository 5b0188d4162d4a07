#include "kit/drop_file.h"

// No drop-file format is read yet: every start that is not local ends as a
// start-up failure, which the board sees as the door returning at once.
bool drop_file_read() {
    return false;
}

void drop_file_write_back() {}
