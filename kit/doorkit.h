// The door kit: the caller's line, the sysop's local console with its status
// line, the drop file, and the watch on carrier, time limit and inactivity.
// This header is all a door includes.
#pragma once

#include <climits>
#include <cstdint>

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// How the caller's terminal is driven.
enum class ODDisplay : std::uint8_t { plain, ansi, avatar };

// The character set of the caller's terminal. The door's text is CP437
// whatever it is: in UTF-8 each character goes out as its Unicode form.
// Auto asks an ANSI terminal on a socket or serial line at start-up.
enum class ODCharset : std::uint8_t { cp437, utf8, detect };

// The sysop's status line, as boards of each kind draw it.
enum class ODStatusStyle : std::uint8_t {
    standard,
    remoteaccess,
    wildcat,
    pcboard,
};

// Which drop file the caller information came from (none: local operation,
// or not read yet). The configuration file's CustomFileName sets custom.
enum class ODDropKind : std::uint8_t {
    none,
    door32,   // DOOR32.SYS
    exitinfo, // EXITINFO.BBS
    dorinfo,  // DORINFO1.DEF or DORINFO<n>.DEF
    chain,    // CHAIN.TXT
    sfdoors,  // SFDOORS.DAT
    doorsys,  // DOOR.SYS
    callinfo, // CALLINFO.BBS
    bbsdev,   // BBSDEV.DRP
    custom,   // described by the configuration file
};

// Settings and caller information. The command line and configuration file
// write into it before od_init; the drop file fills the caller part inside
// od_init; the door reads it afterwards.
struct ODControl {
    // Caller information (drop file, or local operation's defaults).
    char user_name[36];   // at most 35 characters
    char user_handle[36]; // alias; empty unless the drop file has one
    char user_location[26];
    std::int16_t user_security;
    std::int16_t user_timelimit; // minutes left when the door started
    ODDisplay user_display;
    bool user_screen_clearing;       // false: od_clr_scr does nothing
    std::int16_t user_screen_length; // caller's rows; 0 = not known (24)
    std::uint16_t user_screen_width; // caller's columns; 0 = not known (80)
    bool user_page_pausing;
    bool user_rip;
    char system_name[40];
    char sysop_name[40];

    // Connection to the caller.
    std::int32_t baud; // 0: a local caller
    std::int16_t port; // serial port, 0 = COM1
    // Node number: 16 bits, unsigned (-NODE 40000 is node 40000, not a
    // negative one); 0 until a source names one.
    std::uint16_t node;
    // Descriptor handed over by the board, as given (a number no
    // descriptor has takes the not-open path, it never wraps onto one).
    std::int64_t handle;
    bool handle_given; // handle 0 (stdio) differs from none given
    // The HANDLE option's descriptor is the caller's line whatever the
    // drop file says (WWIV's socket mode writes DOOR32.SYS comm type 0).
    bool handle_forced;
    // DOOR32.SYS line 2 as the drop file gave it: the line when the HANDLE
    // option's descriptor is not open.
    std::int64_t drop_handle;
    // DOOR32.SYS line 1: 0 local/stdio, 1 serial, 2 telnet; -1 when the
    // drop file is not a DOOR32.SYS. BBSDEV.DRP's line kind as the same
    // numbers: 0 stdio, 2 a socket, -1 local.
    std::int16_t comm_type;
    // Forced line settings (BPS and PORT options, LockedBPS and SerialPort
    // keywords): they replace what the drop file says.
    std::int32_t forced_baud; // 0 = not forced
    std::int16_t forced_port;
    bool forced_port_set;

    // Start-up settings.
    bool force_local; // no drop file, no serial port, no config file
    // door.cfg's NoConfinement: od_confine leaves the door as it is.
    bool no_confinement;
    const char *config_file;    // kit configuration file name, or null
    void (*config_hook)();      // reads the configuration file
    void (*personality_hook)(); // lets it pick the status-line style
    // Drop-file directory and/or name: a host path taken whole, so it
    // holds as much as Linux allows a path.
    char info_path[PATH_MAX];
    ODDropKind drop_kind;  // set by the drop-file reader
    std::int16_t max_time; // minutes, 0 = no extra cap
    int inactivity;        // seconds; 0 = the default (200)

    int error; // last kit error, 0 = none

    // Settings of the kit's command line and configuration file that the
    // start-up above does not need (serial hardware, colours, paging hours,
    // status-line style...).
    // Serial hardware of a DOS PC: read and kept, but a Linux serial device
    // is opened by name, so none of them changes how the line is driven.
    std::uint16_t port_address; // I/O address; 0 leaves it to the kit
    std::uint8_t port_irq;
    bool no_fossil;
    bool no_fifo;
    std::uint8_t fifo_trigger;     // 1, 4, 8 or 14
    std::uint32_t receive_buffer;  // bytes; 0 = 256
    std::uint32_t transmit_buffer; // bytes; 0 = 1024
    char disable_dtr[40];
    bool no_dtr_disable;
    // Logging and swapping on a DOS shell. The log takes the sysop's
    // messages only when standard error is the caller's line; the kit never
    // swaps itself out.
    char log_file_name[80];
    bool disable_logging;
    bool swapping_disable;
    bool swapping_no_ems;
    char swapping_dir[80];
    // Paging the sysop and chat. Attributes are PC text attributes, 0 = not
    // set (the default is filled in at start-up).
    int paging_start; // minutes after midnight, today
    int paging_end;
    std::uint8_t page_duration;      // seconds
    std::uint8_t chat_user_colour;   // default bright white (0x0F)
    std::uint8_t chat_sysop_colour;  // default bright red (0x0C)
    std::uint8_t page_prompt_colour; // default bright white (0x0F)
    // File lists and pop-up menus: this kit shows neither.
    std::uint8_t file_list_colours[5]; // title, name, size, description,
                                       // offline
    std::uint8_t popup_colours[6];     // title, border, text, key, highlight,
                                       // highlighted key
    // Status-line style: the name the configuration file gives, and the
    // style it picks once the personality support is enabled.
    char personality[33];
    ODStatusStyle status_style;
    char door_dir[PATH_MAX];  // made current after the start-up; empty = none
    ODCharset caller_charset; // CallerCharset; AVATAR callers stay CP437
    // The words the configuration file and the custom drop file are read
    // with (keywords, line types, colours), compared without regard to case.
    // The first od_init fills the entries a host program left empty with
    // the kit's own words.
    char config_keywords[49][33];
    char config_line_words[25][33];
    char config_colour_words[12][33];
    // Called with every keyword line of the configuration file (keyword
    // upper-cased, value), after the kit's own keywords; true when the
    // keyword is the program's own (a line no one takes is reported). A
    // value it cannot take it tells with od_config_note.
    bool (*config_callback)(const char *keyword, const char *value);
};

extern ODControl od_control;

// Every call below initialises the kit first when that has not happened.
void od_init();
void od_clr_scr();
void od_set_color(int foreground, int background);
void od_set_cursor(int row, int column);
// printf-style, at most 511 characters; `colour words` between backquotes
// change the colour mid-line, also inside inserted arguments.
void od_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Next key from the caller or the local keyboard; 0 when wait is false and
// none is waiting.
char od_get_key(int wait);
// A key, waiting `seconds` at most for one: 0 when none came.
char od_get_key_within(double seconds);
// Waits for a key matching one of keys (case-blind); returns it as listed.
char od_get_answer(const char *keys);
// Reads a line of at most max characters with codes lowest..highest,
// echoing each. Control codes (below 32) are never characters of a line,
// whatever the range: they are neither kept nor echoed, and so neither are
// the caller's cursor keys (which arrive as ^E ^X ^S ^D).
void od_input_str(char *buffer, int max, unsigned char lowest,
                  unsigned char highest);
// Ends the door with the exit code; never returns.
[[noreturn]] void od_exit(int errorlevel, int hangup);

// Files the door wants to hear of while it waits at a menu: a host file,
// by its path, counts as changed when it is written, replaced, made or
// removed. The kernel tells the kit (the wait sleeps meanwhile: nothing is
// read on a timer). On a shared filesystem, whose notices tell only of this
// machine's writes, and where the kernel gives none, the file's size and
// times are looked at again every few seconds as well (od_watch_reread).
// False when no word of it can come; the door then sees its changes only
// when it reads the file again.
bool od_watch_file(const char *path);
// The seconds between those looks (2 unless set; 0 or less keeps it).
void od_watch_reread(double seconds);
// As od_get_answer, and returns 0 when a watched file has changed: at most
// once in half a second however often the file is written, and only while
// the screen holds nothing but what the door drew since its last
// od_clr_scr (no warning of the kit's, no chat between) and the caller's
// terminal takes cursor positions. A change does not count as a key: the
// inactivity time runs on.
char od_get_answer_watched(const char *keys);

// Confinement, once the start-up is done: the door names the host paths it
// reads and writes (a directory stands for what is below it; `list` lets
// only the names in a directory be looked up), then od_confine fences the
// process in for the rest of the session: no new privileges, no file but
// those places and the kit's own (the drop file beside which it writes
// back), nothing executed, no new connection, a system call allow-list.
// The sysop's shell (Alt-J) is started by a helper outside the fence.
// What the kernel cannot apply is said once, on standard error.
enum class ODPlace { list, read, write };
void od_confine_place(const char *host_path, ODPlace use);
void od_confine();

// Start-up sources for a door started by a board (not "local"): the command
// line, then the configuration file and the status-line personality, both
// read inside the first od_init once their hooks are installed.
void od_parse_cmd_line(int argc, char *argv[]);
void ODConfigInit();
// Inside config_callback: what was taken of the line being read, or why it
// was not; the sysop is told it with the file, the line, the keyword and
// the value, as the kit's own keywords' mistakes are.
void od_config_note(const char *what);
void ODMPSEnable();
// A colour description ("bright white on blue") as a PC text attribute.
std::uint8_t od_color_config(const char *description);
