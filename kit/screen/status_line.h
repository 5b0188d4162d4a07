// The sysop's status line on rows 24 and 25 of the local console: who is on,
// which node, how much time is left, and the sysop's keys. Four styles, each
// laid out the way sysops of that kind of board know it; all of them draw
// their key row from the one hot-key table.
#pragma once

#include "kit/doorkit.h"

#include <string>

struct StatusInfo {
    std::string user_name;
    std::string location;
    int node = 1;
    int minutes_left = 0;
    const char *display = "ANSI";
    // The caller's character set ("UTF-8", "CP437") beside the display
    // mode; null shows none (CP437 as configured by default).
    const char *charset = nullptr;
    int security = 0;
    std::string line = "Local"; // "telnet", "38400 bps"...
};

// Row 24 and row 25, each 80 characters.
std::string status_row_caller(ODStatusStyle style, const StatusInfo &info);
std::string status_row_keys(ODStatusStyle style);

// The style a Personality name picks ("PCBOARD", any case); any other name
// is the standard style.
ODStatusStyle status_style_named(const char *name);

constexpr unsigned char status_attr = 0x70; // black on grey
