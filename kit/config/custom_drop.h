// A custom drop file: a caller-information text file of any layout, one
// item per line, whose lines the configuration file describes one by one
// (CustomFileLine UserName, CustomFileLine Ignore, ...).
#pragma once

#include "kit/doorkit.h"

#include <string>
#include <string_view>

struct CustomDrop {
    std::string text; // the file as DOS text: no CR, nothing after Ctrl-Z
    std::size_t pos = 0;
    bool open = false;
    bool ansi = true; // the display follows both flags; AVATAR wins
    bool avatar = false;
};

// Takes the file's bytes, marks the caller information as coming from a
// custom drop file and resets it to the values such a file starts from.
void custom_drop_open(CustomDrop &drop, std::string_view bytes, ODControl &ctl);
// Reads the next line of the open file and stores it as `line_type` says.
// Does nothing when no file is open or its lines are used up.
void custom_drop_line(CustomDrop &drop, std::string_view line_type,
                      ODControl &ctl);
void custom_drop_close(CustomDrop &drop);
// The line-type words a host program left empty, filled with the kit's own.
void custom_drop_fill_words(ODControl &ctl);

// Lower case, then upper case at the start and after a space, tab, comma,
// hyphen or full stop: "JOHN SMITH-JONES" is "John Smith-Jones".
std::string name_case(std::string_view text);
