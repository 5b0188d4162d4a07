// BBSDEV.DRP's reader, in memory, at a fixed clock. It either refuses the
// bytes, saying which line broke which rule, or gives settings within their
// ranges; the same bytes read the same way twice.
#include "kit/dropfile/drop_formats.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// 2026-08-29T19:50:00Z.
constexpr double now = 1788033000.0;

void check(const std::optional<DropInfo> &info, const std::string &error) {
    if (!info) {
        if (error.rfind("line ", 0) != 0) std::abort();
        return;
    }
    if (!error.empty() || info->name.empty() || !info->alias ||
        info->minutes_left < 1 || info->minutes_left > 32767 ||
        info->screen_length < 1 || info->screen_length > 255 ||
        info->screen_width < 1 || info->screen_width > 65535 ||
        info->node < 0 || info->node > 65535 || !info->security ||
        *info->security < 0 || *info->security > 32767 || !info->charset ||
        !info->system_name || info->system_name->empty() || info->baud != 0)
        std::abort();
    if (info->comm_type != -1 && info->comm_type != 0 && info->comm_type != 2)
        std::abort();
    if (info->handle_given != (info->comm_type == 2) || info->handle < 0 ||
        info->handle > 2147483647)
        std::abort();
    if (info->deadline && *info->deadline <= now) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::string error, again;
    auto info = read_bbsdev(bytes, now, error);
    check(info, error);
    auto second = read_bbsdev(bytes, now, again);
    if (again != error || second.has_value() != info.has_value()) std::abort();
    return 0;
}
