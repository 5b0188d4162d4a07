// The board's drop files as data: one reader per format, each a pure
// function from the file's bytes to the caller's settings (nullopt when the
// bytes are not that format), and the exit-time rewriters, bytes in and
// bytes out. Finding and opening the files is drop_search's job.
#pragma once

#include "kit/doorkit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a drop file says about the caller and the line. Texts are as the
// file holds them (CP437), not yet cut to od_control's sizes; an optional
// left empty means the format does not carry that setting.
struct DropInfo {
    std::string name;
    std::optional<std::string> alias;
    // The file's name line was empty and `name` is the alias in its place.
    bool name_is_alias = false;
    std::optional<std::string> location;
    std::optional<int> security;
    int minutes_left = 0; // 0..32767
    ODDisplay display = ODDisplay::plain;
    bool rip = false;
    std::optional<bool> screen_clearing;
    std::optional<bool> page_pausing;
    int screen_length = 0; // 0: not given
    std::optional<std::string> system_name;
    std::optional<std::string> sysop_name;
    int node = 0;          // 0: not given
    int port = 0;          // 0 = COM1
    std::int32_t baud = 0; // 0: a local caller
    // DOOR32.SYS only: comm type (0 stdio/local, 1 serial, 2 telnet) and
    // the descriptor; BBSDEV.DRP's line kind in the same numbers (0 stdio,
    // 2 a socket, -1 local).
    int comm_type = -1;
    std::int64_t handle = 0;
    bool handle_given = false;
    // Written by Synchronet (its name on line 4), which hangs up on the
    // caller after the door when the node directory holds hangup.now.
    bool synchronet = false;
    // BBSDEV.DRP only: the caller's character set, columns, and the logoff
    // deadline in seconds since 1970 (UTC); none given, no forced logoff.
    std::optional<ODCharset> charset;
    int screen_width = 0; // 0: not given
    std::optional<double> deadline;
};

// EXITINFO.BBS comes in two layouts, told apart by size.
enum class ExitinfoLayout : std::uint8_t {
    quickbbs,     // 903 bytes (644 for the older record, which ends at Menu)
    remoteaccess, // 2363 bytes
};

std::optional<DropInfo> read_door32(std::string_view bytes);
std::optional<DropInfo> read_exitinfo(std::string_view bytes);
std::optional<ExitinfoLayout> exitinfo_layout(std::size_t size);
// n: the node number taken from the file's name (DORINFO<n>.DEF), 0 when
// the name does not say.
std::optional<DropInfo> read_dorinfo(std::string_view bytes, int n);
std::optional<DropInfo> read_chain(std::string_view bytes);
std::optional<DropInfo> read_sfdoors(std::string_view bytes);
std::optional<DropInfo> read_doorsys(std::string_view bytes);
std::optional<DropInfo> read_callinfo(std::string_view bytes);
// BBSDEV.DRP is read strictly: a file that breaks any of its rules is no
// drop file to guess around but an error, `error` saying which line and
// what was wrong. `now`: the clock, seconds since 1970 (UTC), for the
// deadline, which must lie ahead of it.
std::optional<DropInfo> read_bbsdev(std::string_view bytes, double now,
                                    std::string &error);

// The caller's time spent in the door: what the rewriters take off the
// time the file gave (negative when the sysop gave the caller time).
struct DoorTime {
    long minutes_used = 0;
    long seconds_used = 0;
};

// Every line as it was, the time lines less the door's time. Lines the
// file lacks are not added.
std::string rewrite_doorsys(std::string_view original, DoorTime used);
std::string rewrite_chain(std::string_view original, DoorTime used);
std::string rewrite_sfdoors(std::string_view original, DoorTime used);
// TimeLimit less the door's minutes and Elapsed plus them; every other byte
// and the size kept. A record of neither size comes back unchanged.
std::string rewrite_exitinfo(std::string_view original, DoorTime used);
