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

// Where the reader stands: the option as written, the arguments after it
// and what the options change.
struct Reading {
    const char *arg;
    int argc;
    char **argv;
    int &i; // the option's place; a value taken moves it on
    ODControl &ctl;
    char *config_name;
    std::string &out;

    const char *value() { return argv[++i]; }
};

bool is_option(const char *arg);

// NAME, LOCATION, BBSNAME: the words up to the next option, joined with
// spaces, at most `most` characters.
CmdlineEnd words(Reading &r, char *dst, std::size_t most) {
    std::string value;
    while (r.i + 1 < r.argc && r.argv[r.i + 1] && !is_option(r.argv[r.i + 1])) {
        ++r.i;
        if (value.size() >= most) continue; // used up, no effect
        if (!value.empty()) value += ' ';
        value += r.argv[r.i];
        if (value.size() > most) value.resize(most);
    }
    config_copy(dst, most + 1, value);
    return CmdlineEnd::go_on;
}

// A value of one or none of the next argument: 0 or N plain, a non-zero
// number or an option ANSI without taking it, Y or YES ANSI; anything else
// counts like 0.
CmdlineEnd graphics(Reading &r) {
    if (r.i + 1 >= r.argc || r.argv[r.i + 1] == nullptr) {
        r.ctl.user_display = ODDisplay::ansi;
        return CmdlineEnd::go_on;
    }
    const char *next = r.argv[r.i + 1];
    if (std::strcmp(next, "0") == 0 || ascii_same(next, "N")) {
        r.ctl.user_display = ODDisplay::plain;
        ++r.i;
    } else if (is_option(next)) {
        r.ctl.user_display = ODDisplay::ansi; // the option is read next
    } else if (has_digit_after_sign(next) && decimal(next) != 0) {
        r.ctl.user_display = ODDisplay::ansi; // the number is skipped
    } else if (ascii_same(next, "Y") || ascii_same(next, "YES")) {
        r.ctl.user_display = ODDisplay::ansi;
        ++r.i;
    } else {
        r.ctl.user_display = ODDisplay::plain; // counts like 0
        ++r.i;
    }
    return CmdlineEnd::go_on;
}

CmdlineEnd config(Reading &r) {
    if (!copy_path(r.config_name, cmdline_config_name_size, r.value())) {
        too_long(r.arg, cmdline_config_name_size, r.out);
        return CmdlineEnd::too_long;
    }
    r.ctl.config_file = r.config_name;
    return CmdlineEnd::go_on;
}

CmdlineEnd port(Reading &r) {
    r.ctl.port = port_value(r.value());
    // The number 0 forces no port, so "COM1" forces COM1 here; other ports
    // are forced at start-up from the number.
    r.ctl.forced_port = 0;
    r.ctl.forced_port_set = r.ctl.port == 0 && names_com1(r.argv[r.i]);
    return CmdlineEnd::go_on;
}

CmdlineEnd dropfile(Reading &r) {
    if (!copy_path(r.ctl.info_path, sizeof r.ctl.info_path, r.value())) {
        too_long(r.arg, sizeof r.ctl.info_path, r.out);
        return CmdlineEnd::too_long;
    }
    return CmdlineEnd::go_on;
}

CmdlineEnd local(Reading &r) {
    r.ctl.force_local = true;
    return CmdlineEnd::go_on;
}

CmdlineEnd bps(Reading &r) {
    r.ctl.baud = decimal(r.value());
    return CmdlineEnd::go_on;
}

CmdlineEnd node(Reading &r) {
    r.ctl.node = static_cast<std::uint16_t>(decimal(r.value()));
    return CmdlineEnd::go_on;
}

CmdlineEnd help(Reading &r) {
    r.out += help_text;
    return CmdlineEnd::help;
}

CmdlineEnd ignored(Reading &) {
    return CmdlineEnd::go_on;
}

// An option word and what it does; one that takes a value has `value` set
// (it ends the reading when no argument follows).
struct Option {
    std::string_view word; // its length is known, so a word of another
                           // length is passed over at once
    bool value;
    CmdlineEnd (*apply)(Reading &r);
};

// In the order they are tried.
constexpr Option options[] = {
    {"C", true, config},
    {"CONFIG", true, config},
    {"CONFIGFILE", true, config},
    {"CFGFILE", true, config},
    {"CFG", true, config},
    {"L", false, local},
    {"LOCAL", false, local},
    {"B", true, bps},
    {"BPS", true, bps},
    {"BAUD", true, bps},
    {"P", true, port},
    {"PORT", true, port},
    {"N", true, node},
    {"NODE", true, node},
    {"?", false, help},
    {"H", false, help},
    {"HELP", false, help},
    {"PERSONALITY", false, ignored},
    {"MAXTIME", true,
     [](Reading &r) {
         r.ctl.max_time = low16(decimal(r.value()));
         return CmdlineEnd::go_on;
     }},
    {"ADDRESS", true,
     [](Reading &r) {
         r.ctl.port_address =
             static_cast<std::uint16_t>(hexadecimal(r.value()));
         return CmdlineEnd::go_on;
     }},
    {"IRQ", true,
     [](Reading &r) {
         r.ctl.port_irq = static_cast<std::uint8_t>(
             static_cast<std::uint32_t>(decimal(r.value())));
         return CmdlineEnd::go_on;
     }},
    {"NOFOSSIL", false,
     [](Reading &r) {
         r.ctl.no_fossil = true;
         return CmdlineEnd::go_on;
     }},
    {"NOFIFO", false,
     [](Reading &r) {
         r.ctl.no_fifo = true;
         return CmdlineEnd::go_on;
     }},
    {"DROPFILE", true, dropfile},
    {"USERNAME", true,
     [](Reading &r) { return words(r, r.ctl.user_name, 35); }},
    {"TIMELEFT", true,
     [](Reading &r) {
         r.ctl.user_timelimit = low16(decimal(r.value()));
         return CmdlineEnd::go_on;
     }},
    {"SECURITY", true,
     [](Reading &r) {
         r.ctl.user_security = low16(decimal(r.value()));
         return CmdlineEnd::go_on;
     }},
    {"LOCATION", true,
     [](Reading &r) { return words(r, r.ctl.user_location, 25); }},
    {"GRAPHICS", false, graphics},
    {"G", false, graphics},
    {"BBSNAME", true,
     [](Reading &r) { return words(r, r.ctl.system_name, 39); }},
    {"HANDLE", true,
     [](Reading &r) {
         r.ctl.handle = decimal_held(r.value());
         r.ctl.handle_given = true;
         return CmdlineEnd::go_on;
     }},
};

constexpr std::size_t longest_word = [] {
    std::size_t n = 0;
    for (const Option &o : options)
        n = std::max(n, o.word.size());
    return n;
}();

const Option *option_named(const char *arg) {
    // Only as far as the longest option word and its lead character: a
    // longer argument is none of them.
    std::string_view s(arg, strnlen(arg, longest_word + 2));
    if (!s.empty() && (s[0] == '-' || s[0] == '/')) s.remove_prefix(1);
    if (s.size() > longest_word) return nullptr;
    for (const Option &o : options)
        if (ascii_same(s, o.word)) return &o;
    return nullptr;
}

bool is_option(const char *arg) {
    return option_named(arg) != nullptr;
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
        // The form every other Linux program knows, beside the kit's own.
        if (ascii_same(arg, "--help")) {
            out += help_text;
            return CmdlineEnd::help;
        }
        const Option *option = option_named(arg);
        if (!option) continue;
        if (option->value && i + 1 >= argc) {
            missing(arg, out);
            return CmdlineEnd::print_exit;
        }
        Reading r{arg, argc, argv, i, ctl, config_name, out};
        CmdlineEnd end = option->apply(r);
        if (end != CmdlineEnd::go_on) return end;
    }
    return CmdlineEnd::go_on;
}
