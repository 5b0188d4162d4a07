// Choosing and opening the line to the caller, once, at start-up, after the
// drop file has been read: a handed-over descriptor (socket or terminal),
// standard input and output, a serial port the sysop named, or none (the
// caller is at the local console).
#pragma once

#include "kit/doorkit.h"
#include "kit/line/connection.h"

#include <memory>
#include <string>

struct CallerLine {
    std::unique_ptr<Connection> remote; // null: the caller is local
    bool on_stdio = false;       // the caller is on standard input and output
    std::string label = "Local"; // for the status line
    // For the sysop, once the line is known: the opener tells it, after
    // the notices have been moved off the caller's line.
    std::string notice;
    // A socket, a serial line or a terminal on standard input and output:
    // the terminal at its far end can be asked where its cursor is.
    bool can_probe = false;
};

// Opens the line the settings name (the drop file's, the command line's
// and door.cfg's, as od_control holds them). False, with a message for the
// sysop, when a line was named and cannot be opened. When standard error
// is the caller's line, it is moved off it: to door.cfg's LogFileName
// (each line with the time), else nowhere.
bool caller_line_open(const ODControl &settings, CallerLine &line,
                      std::string &error);

// True when `fd` reaches the caller's own line (the same terminal, socket
// or pipe): the sysop's console is never drawn there.
bool caller_line_reaches(const CallerLine &line, int fd);

// Before a line is open: standard error is one file with standard input or
// output (a terminal or socket the caller may be on).
bool stderr_may_be_a_line();
// Forgets the sysop's log (the kit's reset): its lines go nowhere until a
// line is opened again.
void caller_line_reset();
