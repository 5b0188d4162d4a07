// The drop-file formats the kit knows, in one table: each one's name, its
// reader and, for those whose time goes back to the board, its rewriter.
// The search, the write-back and the files beside a DOOR32.SYS all take
// the formats from here.
#pragma once

#include "kit/dropfile/drop_formats.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct DropFormat {
    ODDropKind kind;
    // The file's name; nullptr for DORINFO<n>.DEF, whose name carries the
    // node (dorinfo_names).
    const char *name;
    // node: the node from the file's name, 0 when it does not say. A file
    // that does not read as the format is passed over, unless the reader
    // says what is wrong with it in `error`: a format read strictly
    // (BBSDEV.DRP) stops the search there.
    std::optional<DropInfo> (*read)(std::string_view bytes, int node,
                                    std::string &error);
    // nullptr: the file is left as the board wrote it.
    std::string (*rewrite)(std::string_view original, DoorTime used);
};

// Every format, in the order of the search within one place.
std::span<const DropFormat> drop_formats();
// The format of `kind`; nullptr for none and custom.
const DropFormat *drop_format(ODDropKind kind);
