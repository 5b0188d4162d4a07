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
