/*
 * Maps the sysop's Alt letters and arrows to actions from one table, which is also handed out
 * whole, so keys and legends stay in step.
 */
#include "kit/keys/hot_keys.h"

#include "dos/ascii.h"

namespace {

constexpr HotKeyEntry table[] = {
    {'h', 0, HotKey::hang_up, "Alt-H", "Hang up"},
    {'l', 0, HotKey::lock_out, "Alt-L", "Lock out"},
    {'d', 0, HotKey::drop_to_bbs, "Alt-D", "Drop to BBS"},
    {'c', 0, HotKey::chat, "Alt-C", "Chat"},
    {'j', 0, HotKey::shell, "Alt-J", "Shell"},
    {0, 'A', HotKey::more_time, "Up", "Time +1"},
    {0, 'B', HotKey::less_time, "Down", "Time -1"},
};

} // namespace

std::span<const HotKeyEntry> hot_key_table() {
    // The table is static, so the span stays valid throughout the run.
    return table;
}

HotKey hot_key_for_alt(char letter) {
    char c = ascii_lower(letter);
    // Testing for 0 keeps a NUL letter from matching the arrow rows.
    for (const HotKeyEntry &e : table)
        if (e.alt_letter && e.alt_letter == c) return e.action;
    return HotKey::none;
}

HotKey hot_key_for_arrow(char final_byte) {
    for (const HotKeyEntry &e : table)
        if (e.arrow && e.arrow == final_byte) return e.action;
    return HotKey::none;
}
