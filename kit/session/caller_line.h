// Choosing and opening the line to the caller, once, at start-up, after the
// drop file has been read: a handed-over descriptor (socket or terminal),
// standard input and output, a serial port, or none (the caller is at the
// local console).
#pragma once

#include "kit/line/connection.h"

#include <memory>
#include <string>

struct CallerLine {
    std::unique_ptr<Connection> remote; // null: the caller is local
    bool on_stdio = false;       // the caller is on standard input and output
    std::string label = "Local"; // for the status line
    // A socket or a serial line: the terminal at its far end can be asked
    // where its cursor is.
    bool can_probe = false;
};

// Opens the line od_control names. False, with a message for the sysop,
// when a line was named and cannot be opened.
bool caller_line_open(CallerLine &line, std::string &error);
