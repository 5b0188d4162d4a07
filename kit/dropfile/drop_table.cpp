/*
 * Ties each drop-file format to its name, reader and rewriter. Small adapters give readers with
 * different parameters one signature, so callers can walk the table or look up a kind and call the
 * reader without knowing which format it is.
 */
#include "kit/dropfile/drop_table.h"

#include "kit/base/monotonic.h"

namespace {

template <std::optional<DropInfo> (*Read)(std::string_view)>
std::optional<DropInfo> read_any_node(std::string_view bytes, int,
                                      std::string &) {
    return Read(bytes);
}

std::optional<DropInfo> read_dorinfo_node(std::string_view bytes, int node,
                                          std::string &) {
    return read_dorinfo(bytes, node);
}

// The clock is read at each call, so the time handed to read_bbsdev is that of the reading, and
// its error text passes straight to the caller.
std::optional<DropInfo> read_bbsdev_now(std::string_view bytes, int,
                                        std::string &error) {
    return read_bbsdev(bytes, wall_clock_seconds(), error);
}

// Order matters: a search of one place stops at the first entry that reads.
constexpr DropFormat formats[] = {
    {ODDropKind::bbsdev, "BBSDEV.DRP", read_bbsdev_now, nullptr},
    {ODDropKind::door32, "DOOR32.SYS", read_any_node<read_door32>, nullptr},
    {ODDropKind::exitinfo, "EXITINFO.BBS", read_any_node<read_exitinfo>,
     rewrite_exitinfo},
    {ODDropKind::dorinfo, nullptr, read_dorinfo_node, nullptr},
    {ODDropKind::chain, "CHAIN.TXT", read_any_node<read_chain>, rewrite_chain},
    {ODDropKind::sfdoors, "SFDOORS.DAT", read_any_node<read_sfdoors>,
     rewrite_sfdoors},
    {ODDropKind::doorsys, "DOOR.SYS", read_any_node<read_doorsys>,
     rewrite_doorsys},
    {ODDropKind::callinfo, "CALLINFO.BBS", read_any_node<read_callinfo>,
     nullptr},
};

} // namespace

std::span<const DropFormat> drop_formats() {
    return formats;
}

// The pointer leads into the static table, so it stays good for the whole run.
const DropFormat *drop_format(ODDropKind kind) {
    for (const DropFormat &f : formats)
        if (f.kind == kind) return &f;
    return nullptr;
}
