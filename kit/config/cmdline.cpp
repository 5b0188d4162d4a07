#include "kit/config/cmdline.h"

#include "dos/ascii.h"
#include "kit/base/exit_codes.h"
#include "kit/config/config_values.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum class Opt {
    none,
    config,
    local,
    bps,
    port,
    node,
    help,
    personality,
    maxtime,
    address,
    irq,
    nofossil,
    nofifo,
    dropfile,
    username,
    timeleft,
    security,
    location,
    graphics,
    bbsname,
    handle,
};

struct OptionWord {
    std::string_view word; // its length is known, so a word of another
                           // length is passed over at once
    Opt opt;
};

// In the order they are tried.
constexpr OptionWord option_words[] = {
    {"C", Opt::config},
    {"CONFIG", Opt::config},
    {"CONFIGFILE", Opt::config},
    {"CFGFILE", Opt::config},
    {"CFG", Opt::config},
    {"L", Opt::local},
    {"LOCAL", Opt::local},
    {"B", Opt::bps},
    {"BPS", Opt::bps},
    {"BAUD", Opt::bps},
    {"P", Opt::port},
    {"PORT", Opt::port},
    {"N", Opt::node},
    {"NODE", Opt::node},
    {"?", Opt::help},
    {"H", Opt::help},
    {"HELP", Opt::help},
    {"PERSONALITY", Opt::personality},
    {"MAXTIME", Opt::maxtime},
    {"ADDRESS", Opt::address},
    {"IRQ", Opt::irq},
    {"NOFOSSIL", Opt::nofossil},
    {"NOFIFO", Opt::nofifo},
    {"DROPFILE", Opt::dropfile},
    {"USERNAME", Opt::username},
    {"TIMELEFT", Opt::timeleft},
    {"SECURITY", Opt::security},
    {"LOCATION", Opt::location},
    {"GRAPHICS", Opt::graphics},
    {"G", Opt::graphics},
    {"BBSNAME", Opt::bbsname},
    {"HANDLE", Opt::handle},
};

constexpr const char *help_text =
    "AVALIABLE COMMAND LINE OPTIONS "
    "(Some can be overriden by config/drop file)\n"
    " -C or -CONFIG    - Specfies configuration filename.\n"
    " -L or -LOCAL     - Causes door to operate in local mode, without "
    "requiring a\n"
    "                    door information (drop) file.\n"
    " -DROPFILE x      - Door information file directory and/or filename.\n"
    " -N x or -NODE x  - Sets the node number to use.\n"
    " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate to "
    "use.\n"
    " -P x or -PORT x  - Sets the serial port to use, were 0=COM1, 1=COM2, "
    "etc.\n"
    " -ADDRESS x       - Sets serial port address in HEXIDECIMAL\n"
    "                    (only has effect if FOSSIL driver is not being "
    "used).\n"
    " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not "
    "used).\n"
    " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n"
    " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no "
    "FOSSIL).\n"
    " -MAXTIME x       - Sets the maximum number of minutes that any user "
    "will be\n"
    "                    permitted to access the door, regardless of time "
    "left.\n"
    " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display "
    "mode.\n"
    " -BBSNAME x       - Name of BBS.\n"
    " -USERNAME x      - Name of user who is currently online.\n"
    " -TIMELEFT x      - User's time remaining online.\n"
    " -SECURITY x      - User's security level.\n"
    " -LOCATION x      - Location from which user is calling.\n"
    " -?, -H or -HELP  - Displays command-line help and exits.\n";

constexpr std::size_t longest_word = [] {
    std::size_t n = 0;
    for (const OptionWord &w : option_words)
        n = std::max(n, w.word.size());
    return n;
}();

Opt classify(const char *arg) {
    // Only as far as the longest option word and its lead character: a
    // longer argument is none of them.
    std::string_view s(arg, strnlen(arg, longest_word + 2));
    if (!s.empty() && (s[0] == '-' || s[0] == '/')) s.remove_prefix(1);
    if (s.size() > longest_word) return Opt::none;
    for (const OptionWord &w : option_words)
        if (ascii_same(s, w.word)) return w.opt;
    return Opt::none;
}

bool space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space, one optional sign, decimal digits; wraps at 32 bits.
std::int32_t decimal(const char *s) {
    while (space(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    std::uint32_t n = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        n = n * 10u + static_cast<std::uint32_t>(*s - '0');
    if (negative) n = 0u - n;
    return static_cast<std::int32_t>(n);
}

// The same, held at the ends of 64 bits instead of wrapping: a descriptor
// number too large for any descriptor must not turn into a small one.
std::int64_t decimal_held(const char *s) {
    while (space(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    std::int64_t n = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        int d = *s - '0';
        if (n > (INT64_MAX - d) / 10) {
            n = INT64_MAX;
            break;
        }
        n = n * 10 + d;
    }
    return negative ? -n : n;
}

bool has_digit_after_sign(const char *s) {
    while (space(*s))
        ++s;
    if (*s == '+' || *s == '-') ++s;
    return *s >= '0' && *s <= '9';
}

// White space, one optional sign, optional 0x, hexadecimal digits.
std::uint32_t hexadecimal(const char *s) {
    while (space(*s))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    std::uint32_t n = 0;
    for (;; ++s) {
        int d;
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            d = *s - 'A' + 10;
        else
            break;
        n = n * 16u + static_cast<std::uint32_t>(d);
    }
    return negative ? 0u - n : n;
}

std::int16_t low16(std::int32_t n) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
}

// "COM2" names COM2 (port 1); "COM" with no number, or COM0, COM1.
std::int16_t port_value(const char *s) {
    if (ascii_starts_with(s, "COM")) {
        std::int32_t n = decimal(s + 3);
        return n > 0 ? low16(n - 1) : 0;
    }
    return low16(decimal(s));
}

bool names_com1(const char *s) {
    return ascii_starts_with(s, "COM") && decimal(s + 3) == 1;
}

void missing(const char *arg, std::string &out) {
    out += "Missing parameter for option: ";
    out += arg;
    out += '\n';
}

// A path setting takes its value whole or not at all: a directory cut short
// can name another node's directory.
bool copy_path(char *dst, std::size_t size, const char *value) {
    if (std::strlen(value) >= size) return false;
    config_copy(dst, size, value);
    return true;
}

void too_long(const char *arg, std::size_t size, std::string &out) {
    out += "Value too long for option: ";
    out += arg;
    out += " (at most " + std::to_string(size - 1) + " characters)";
}

bool takes_value(Opt o) {
    switch (o) {
    case Opt::config:
    case Opt::bps:
    case Opt::port:
    case Opt::node:
    case Opt::maxtime:
    case Opt::address:
    case Opt::irq:
    case Opt::dropfile:
    case Opt::timeleft:
    case Opt::security:
    case Opt::handle:
    case Opt::username:
    case Opt::location:
    case Opt::bbsname:
        return true;
    default:
        return false;
    }
}

} // namespace

CmdlineEnd cmdline_read(int argc, char *argv[], ODControl &ctl,
                        char *config_name, std::string &out) {
    if (argv == nullptr) {
        ctl.error = kit_error::no_arguments;
        return CmdlineEnd::go_on;
    }
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr) break;
        Opt opt = classify(arg);
        if (opt == Opt::none) continue;
        if (takes_value(opt) && i + 1 >= argc) {
            missing(arg, out);
            return CmdlineEnd::print_exit;
        }
        switch (opt) {
        case Opt::none:
        case Opt::personality:
            break;
        case Opt::config:
            if (!copy_path(config_name, cmdline_config_name_size, argv[++i])) {
                too_long(arg, cmdline_config_name_size, out);
                return CmdlineEnd::too_long;
            }
            ctl.config_file = config_name;
            break;
        case Opt::local:
            ctl.force_local = true;
            break;
        case Opt::bps:
            ctl.baud = decimal(argv[++i]);
            break;
        case Opt::port:
            ctl.port = port_value(argv[++i]);
            // The number 0 forces no port, so "COM1" forces COM1 here;
            // other ports are forced at start-up from the number.
            ctl.forced_port = 0;
            ctl.forced_port_set = ctl.port == 0 && names_com1(argv[i]);
            break;
        case Opt::node:
            ctl.node = low16(decimal(argv[++i]));
            break;
        case Opt::help:
            out += help_text;
            return CmdlineEnd::print_exit;
        case Opt::maxtime:
            ctl.max_time = low16(decimal(argv[++i]));
            break;
        case Opt::address:
            ctl.port_address =
                static_cast<std::uint16_t>(hexadecimal(argv[++i]));
            break;
        case Opt::irq:
            ctl.port_irq = static_cast<std::uint8_t>(
                static_cast<std::uint32_t>(decimal(argv[++i])));
            break;
        case Opt::nofossil:
            ctl.no_fossil = true;
            break;
        case Opt::nofifo:
            ctl.no_fifo = true;
            break;
        case Opt::dropfile:
            if (!copy_path(ctl.info_path, sizeof ctl.info_path, argv[++i])) {
                too_long(arg, sizeof ctl.info_path, out);
                return CmdlineEnd::too_long;
            }
            break;
        case Opt::timeleft:
            ctl.user_timelimit = low16(decimal(argv[++i]));
            break;
        case Opt::security:
            ctl.user_security = low16(decimal(argv[++i]));
            break;
        case Opt::handle:
            ctl.handle = decimal_held(argv[++i]);
            ctl.handle_given = true;
            break;
        case Opt::username:
        case Opt::location:
        case Opt::bbsname: {
            char *dst = opt == Opt::username   ? ctl.user_name
                        : opt == Opt::location ? ctl.user_location
                                               : ctl.system_name;
            std::size_t most = opt == Opt::username   ? 35
                               : opt == Opt::location ? 25
                                                      : 39;
            std::string value;
            while (i + 1 < argc && argv[i + 1] &&
                   classify(argv[i + 1]) == Opt::none) {
                ++i;
                if (value.size() >= most) continue; // used up, no effect
                if (!value.empty()) value += ' ';
                value += argv[i];
                if (value.size() > most) value.resize(most);
            }
            config_copy(dst, most + 1, value);
            break;
        }
        case Opt::graphics: {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                ctl.user_display = ODDisplay::ansi;
                break;
            }
            const char *next = argv[i + 1];
            if (std::strcmp(next, "0") == 0 || ascii_same(next, "N")) {
                ctl.user_display = ODDisplay::plain;
                ++i;
            } else if (classify(next) != Opt::none) {
                ctl.user_display = ODDisplay::ansi; // the option is read next
            } else if (has_digit_after_sign(next) && decimal(next) != 0) {
                ctl.user_display = ODDisplay::ansi; // the number is skipped
            } else if (ascii_same(next, "Y") || ascii_same(next, "YES")) {
                ctl.user_display = ODDisplay::ansi;
                ++i;
            } else {
                ctl.user_display = ODDisplay::plain; // counts like 0
                ++i;
            }
            break;
        }
        }
    }
    return CmdlineEnd::go_on;
}
