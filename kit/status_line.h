// The sysop's status line on rows 24 and 25 of the local console: who is on,
// which node, how much time is left, and the sysop's keys.
#pragma once

#include <string>

struct StatusInfo {
    std::string user_name;
    std::string location;
    int node = 1;
    int minutes_left = 0;
    bool local = true;
    const char *display = "ANSI";
    int security = 0;
    std::string line = "Local"; // "telnet", "38400 bps"...
    std::string bbs_name;
};

// Row 24 and row 25, each 80 characters.
std::string status_row_caller(const StatusInfo &info);
std::string status_row_keys();

constexpr unsigned char status_attr = 0x70; // black on grey
