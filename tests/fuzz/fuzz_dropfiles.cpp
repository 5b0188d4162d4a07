// Every drop-file reader and rewriter, in memory. As the kit picks the
// reader by the file's name, the first byte picks it here ('1' DOOR32.SYS,
// '2' EXITINFO.BBS, '3' DORINFO, '4' CHAIN.TXT, '5' SFDOORS.DAT, '6'
// DOOR.SYS, '7' CALLINFO.BBS: the search order) and the rest is the file. A
// reader either refuses the bytes or gives settings within their ranges; a
// rewrite keeps the file's lines (or EXITINFO.BBS's size and every byte but
// its time fields).
#include "kit/dropfile/drop_file.h"
#include "kit/dropfile/drop_formats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void check(const std::optional<DropInfo> &info) {
    if (!info) return;
    if (info->name.empty() || info->minutes_left < 0 ||
        info->minutes_left > 32767 || info->screen_length < 0 ||
        info->screen_length > 255 || info->node < 0 || info->node > 65535 ||
        info->baud < 0 || info->port < 0 || info->port > 255)
        std::abort();
}

std::size_t line_ends(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = s.find('\n', at)) != s.npos; ++at)
        ++n;
    return n;
}

void same_lines(std::string_view before, const std::string &after) {
    if (line_ends(before) != line_ends(after)) std::abort();
}

// EXITINFO.BBS after the door's time: the size kept, and only TimeLimit and
// Elapsed (of either layout) changed.
void check_exitinfo(std::string_view record, DoorTime used) {
    check(read_exitinfo(record));
    std::string after = drop_rewrite(ODDropKind::exitinfo, record, used);
    std::size_t n = record.size(), from = 0;
    if (after.size() != n) std::abort();
    for (std::size_t field : {387, 435, 721, 1293}) {
        std::size_t to = std::min(field, n);
        if (from < to &&
            std::memcmp(after.data() + from, record.data() + from, to - from))
            std::abort();
        from = std::max(from, std::min(field + 2, n));
    }
    if (from < n &&
        std::memcmp(after.data() + from, record.data() + from, n - from))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    if (size == 0) return 0;
    std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    const DoorTime used{size % 7 == 0 ? -3L : 2L, 125};
    auto read_rewritten = [&](ODDropKind kind, auto read) {
        auto info = read(bytes);
        check(info);
        // The kit rewrites only a file that read as its format.
        if (info) same_lines(bytes, drop_rewrite(kind, bytes, used));
    };

    switch (data[0] % 7) {
    case 0:
        check(read_door32(bytes));
        break;
    case 1: {
        // Told by its size: the bytes as they are, and padded or cut to
        // one of the layouts' sizes.
        if (exitinfo_layout(bytes.size()))
            check_exitinfo(bytes, used);
        else
            check(read_exitinfo(bytes));
        static constexpr std::size_t sizes[] = {644, 903, 2363};
        const std::size_t n = sizes[size % 3];
        std::string record(bytes.substr(0, std::min(bytes.size(), n)));
        record.resize(n, '\0');
        check_exitinfo(record, used);
        break;
    }
    case 2:
        check(read_dorinfo(bytes, 3));
        break;
    case 3:
        read_rewritten(ODDropKind::chain, read_chain);
        break;
    case 4:
        read_rewritten(ODDropKind::sfdoors, read_sfdoors);
        break;
    case 5:
        read_rewritten(ODDropKind::doorsys, read_doorsys);
        break;
    default:
        check(read_callinfo(bytes));
        break;
    }
    return 0;
}
