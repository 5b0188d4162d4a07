// Strings kept in fixed-width slots (the board's record files, the kit's
// settings): NUL-terminated when shorter than the slot, not when they fill
// it.
#pragma once

#include <cstddef>
#include <cstring>

// Copies the string in a slot of `slot_size` bytes into dst, a buffer of
// dst_size bytes (at least 1): it ends at a NUL, at the slot's end or when
// dst is full, never in the next slot, and dst is always terminated.
inline void copy_slot(char *dst, std::size_t dst_size, const void *slot,
                      std::size_t slot_size) {
    std::size_t room = dst_size - 1;
    std::size_t n = strnlen(static_cast<const char *>(slot),
                            slot_size < room ? slot_size : room);
    std::memmove(dst, slot, n);
    dst[n] = '\0';
}

template <std::size_t N>
void copy_slot(char (&dst)[N], const void *slot, std::size_t slot_size) {
    copy_slot(dst, N, slot, slot_size);
}

// Control codes (1 to 31) and DEL in n bytes of text slots turned to
// blanks: shown to a caller they would act on the terminal (an ENQ it
// answers, a title string, a cursor report asked for). NULs stay, as they
// end each slot's string; every other byte is a CP437 character.
inline void blank_controls(void *slots, std::size_t n) {
    auto *p = static_cast<unsigned char *>(slots);
    for (std::size_t i = 0; i < n; ++i)
        if ((p[i] >= 1 && p[i] < 32) || p[i] == 127) p[i] = ' ';
}
