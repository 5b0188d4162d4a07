// Command lines of any words: the reader never runs past the arguments,
// every setting stays within its size, and it stops only with a message.
#include "kit/config/cmdline.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
bool fits(const char *s, std::size_t size) {
    return strnlen(s, size) < size;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data,
                                      std::size_t size) {
    // Arguments are the input split at NUL and newline bytes.
    static std::vector<char> text;
    static std::vector<char *> argv;
    text.assign(data, data + size);
    text.push_back('\0');
    argv.assign(1, const_cast<char *>("velnora"));
    argv.push_back(text.data());
    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '\0' || text[i] == '\n') {
            text[i] = '\0';
            argv.push_back(&text[i + 1]);
        }
    int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    static ODControl ctl;
    ctl = ODControl{};
    static char config_name[cmdline_config_name_size];
    std::string out;
    CmdlineEnd end = cmdline_read(argc, argv.data(), ctl, config_name, out);
    if ((end == CmdlineEnd::go_on) != out.empty()) std::abort();
    if (!fits(ctl.user_name, sizeof ctl.user_name) ||
        !fits(ctl.user_location, sizeof ctl.user_location) ||
        !fits(ctl.system_name, sizeof ctl.system_name) ||
        !fits(ctl.info_path, sizeof ctl.info_path))
        std::abort();
    if (ctl.config_file && (ctl.config_file != config_name ||
                            !fits(config_name, cmdline_config_name_size)))
        std::abort();
    return 0;
}
