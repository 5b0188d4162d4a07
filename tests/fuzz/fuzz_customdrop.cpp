// A custom drop file of any bytes read through every line type (the input's
// first byte picks the type reading starts with): the caller's names stay
// within their limits and the time left is never negative.
#include "kit/config/custom_drop.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
constexpr std::string_view types[] = {
    "Ignore",
    "ComPort",
    "FossilPort",
    "ModemBPS",
    "LocalMode",
    "UserName",
    "UserFirstName",
    "UserLastName",
    "Alias",
    "HoursLeft",
    "MinutesLeft",
    "SecondsLeft",
    "ANSI",
    "AVATAR",
    "PagePausing",
    "ScreenLength",
    "ScreenClearing",
    "Security",
    "City",
    "Node",
    "SysopName",
    "SysopFirstName",
    "SysopLastName",
    "SystemName",
    "RIP",
    "NoSuchType",
};
constexpr std::size_t type_count = sizeof types / sizeof types[0];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    static ODControl ctl;
    ctl = ODControl{};
    CustomDrop drop;
    custom_drop_open(drop, bytes, ctl);
    std::size_t first = size ? data[0] % type_count : 0;
    for (std::size_t i = 0; i < 2 * type_count; ++i)
        custom_drop_line(drop, types[(first + i) % type_count], ctl);
    custom_drop_close(drop);
    if (ctl.drop_kind != ODDropKind::custom) std::abort();
    if (strnlen(ctl.user_name, 36) > 35 || strnlen(ctl.user_handle, 36) > 35 ||
        strnlen(ctl.user_location, 26) > 25 ||
        strnlen(ctl.sysop_name, 40) > 39 || strnlen(ctl.system_name, 40) > 39)
        std::abort();
    if (ctl.user_timelimit < 0) std::abort();
    return 0;
}
