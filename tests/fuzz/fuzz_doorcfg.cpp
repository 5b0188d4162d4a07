// door.cfg of any bytes, with a custom drop file behind every CustomFileName
// (the input's second half): settings stay within their sizes and the
// values held apart within their forms.
#include "kit/config/config_file.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
// Views the current input without copying it, so it is good only during one call and must be set
// before config_read_text can reach find.
std::string_view custom_bytes;

bool find(const char *, const char *, std::string &bytes) {
    bytes = custom_bytes;
    return true;
}

// strnlen stops at size, so an array with no terminator yields size itself and fails, without a
// read past its end.
bool fits(const char *s, std::size_t size) {
    return strnlen(s, size) < size;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // The config text is still the whole input, so the two overlap: of 5 bytes, all 5 are config
    // and the last 3 are also the drop file.
    custom_bytes = bytes.substr(size / 2);
    static ODControl ctl;
    // Being static, ctl would otherwise carry one input's settings into the next, and a failure
    // could not be replayed from its input alone.
    ctl = ODControl{};
    ConfigHeld held;
    CustomDrop drop;
    ConfigSource source;
    // Gives 0 to 6, fixed by the input's length and not the clock, so runs repeat.
    source.weekday = size % 7;
    source.find_custom = find;
    config_read_text(bytes, source, ctl, held, drop);
    if (!fits(ctl.user_name, sizeof ctl.user_name) ||
        !fits(ctl.user_handle, sizeof ctl.user_handle) ||
        !fits(ctl.user_location, sizeof ctl.user_location) ||
        !fits(ctl.system_name, sizeof ctl.system_name) ||
        !fits(ctl.sysop_name, sizeof ctl.sysop_name) ||
        !fits(ctl.info_path, sizeof ctl.info_path) ||
        !fits(ctl.door_dir, sizeof ctl.door_dir) ||
        !fits(ctl.personality, sizeof ctl.personality) ||
        !fits(ctl.log_file_name, sizeof ctl.log_file_name) ||
        !fits(ctl.swapping_dir, sizeof ctl.swapping_dir) ||
        !fits(ctl.disable_dtr, sizeof ctl.disable_dtr) ||
        !fits(held.sysop_name, sizeof held.sysop_name) ||
        !fits(held.system_name, sizeof held.system_name))
        std::abort();
    if (held.inactivity < 0 || ctl.user_timelimit < 0) std::abort();
    if (ctl.fifo_trigger != 0 && ctl.fifo_trigger != 1 &&
        ctl.fifo_trigger != 4 && ctl.fifo_trigger != 8 &&
        ctl.fifo_trigger != 14)
        std::abort();
    if (ctl.port_irq > 14) std::abort();
    return 0;
}
