// Two small helpers every folder of the door uses: a string's left part,
// and the drive number a drive letter names.
#pragma once

// The first `n` characters of src (all of it when shorter) into dst.
void leftstr(char *dst, const char *src, int n);
// 1 for "A" (either case) to 12 for "L"; 0 for anything else, a longer
// text included.
int getdrivenumber(const char *text);
