// The sysop's hot keys on the local console: one table of key, action and
// legend, which the console's key decoder maps from and every status-line
// style draws its key row from. Keys from a remote caller never reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum class HotKey : std::uint8_t {
    none,
    hang_up,     // Alt-H
    lock_out,    // Alt-L
    drop_to_bbs, // Alt-D
    chat,        // Alt-C
    shell,       // Alt-J
    more_time,   // Up arrow
    less_time,   // Down arrow
};

struct HotKeyEntry {
    char alt_letter; // lower-case letter with Alt, or 0
    char arrow;      // 'A' up or 'B' down (the CSI final byte), or 0
    HotKey action;
    const char *key;    // as the status line names it: "Alt-H", "Up"
    const char *legend; // what it does, short: "Hang up"
};

std::span<const HotKeyEntry> hot_key_table();
HotKey hot_key_for_alt(char letter); // none when the letter is not a hot key
HotKey hot_key_for_arrow(char final_byte);
