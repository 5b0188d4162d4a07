// Command lines of any words: the reader never runs past the arguments,
// every setting stays within its size, and it stops only with a message.
#include "kit/cmdline.h"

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
    std::vector<std::string> words(1, "velnora");
    words.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n')
            words.emplace_back();
        else
            words.back() += c;
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    static ODControl ctl;
    ctl = ODControl{};
    char config_name[80];
    std::string out;
    bool go_on = cmdline_read(static_cast<int>(words.size()), argv.data(), ctl,
                              config_name, out);
    if (go_on != out.empty()) std::abort();
    if (!fits(ctl.user_name, sizeof ctl.user_name) ||
        !fits(ctl.user_location, sizeof ctl.user_location) ||
        !fits(ctl.system_name, sizeof ctl.system_name) ||
        !fits(ctl.info_path, sizeof ctl.info_path))
        std::abort();
    if (ctl.config_file &&
        (ctl.config_file != config_name || !fits(config_name, 80)))
        std::abort();
    return 0;
}
