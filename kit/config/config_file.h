// The kit's configuration file (door.cfg): keyword lines read into
// od_control before the drop file, with a few values held apart and applied
// once the start-up has run.
#pragma once

#include "dos/dos.h"
#include "kit/config/custom_drop.h"
#include "kit/doorkit.h"

#include <string>
#include <string_view>

// What the start-up would overwrite, kept until it has run.
struct ConfigHeld {
    bool paging = false; // a line for today was read
    int paging_start = 0;
    int paging_end = 0;
    int inactivity = 0; // seconds; 0 keeps the kit's default
    char sysop_name[40] = {};
    char system_name[40] = {};
    bool page_duration_given = false;
    std::uint8_t page_duration = 0;
    bool door_dir = false; // the directory is in od_control.door_dir
    // Set when a path value (BBSDir, DoorDir, CustomFileName) is longer than
    // the kit can hold whole; reading stops there and the start-up fails with
    // it.
    std::string failure;
};

struct ConfigSource {
    // The file as the sysop named it, for what they are told of its lines
    // (null: door.cfg).
    const char *file_name = nullptr;
    int weekday = 0; // today, 0 = Sunday
    // Finds and reads the named custom drop file (in the drop-file
    // directory when one is set, the current directory, then RA, QUICK,
    // PCB and BBS); false when it is nowhere.
    bool (*find_custom)(const char *name, const char *drop_dir,
                        std::string &bytes) = nullptr;
};

// Reads the file's bytes (DOS text) into ctl and held; CustomFileName and
// CustomFileLine read the custom drop file through `drop`. A line is read
// whole, however long: no part of it is ever taken as a line of its own.
// Values keep what they mean (a number is its leading digits, a presence
// keyword ignores its value); a line whose keyword is none the kit or the
// door's callback knows, or whose value reads as less or other than it
// says, is a notice naming the file, the line and what was taken.
void config_read_text(std::string_view bytes, const ConfigSource &source,
                      ODControl &ctl, ConfigHeld &held, CustomDrop &drop);

// door.cfg is read whole up to this size: far past any real one (the
// sample, every keyword explained, is some 4 KB), yet bounded, as the file
// is held in memory while it is read.
constexpr std::size_t config_most_bytes = 1024 * 1024;

// True when the file's bytes hold a keyword line: one that is more than
// blanks and a comment.
bool config_has_settings(std::string_view bytes);

// The names held apart, into the settings (also before a local start-up,
// which takes its caller's location and name from them).
void config_apply_names(const ConfigHeld &held, ODControl &ctl);

// The word tables' entries left empty, filled with the kit's own words.
void config_fill_words(ODControl &ctl);

// Defaults for settings still 0 at start-up: paging 08:00 to 22:00, chat
// and prompt colours, page duration, buffers, FIFO trigger.
void config_fill_defaults(ODControl &ctl);

// Settles a DoorDir value: C:\DOORS\ is C:\DOORS, C:\ and \ stay.
std::string door_dir_value(std::string_view value);

// DoorDir: makes the directory current (its drive first when it names one);
// false when it cannot be entered. `back`, entered or not, is where
// config_restore_directory (at od_exit) goes again.
bool door_dir_enter(const char *dir, const DosPlace &back);
