#include "kit/config/custom_drop.h"

#include "dos/ascii.h"
#include "dos/dos.h"
#include "kit/base/word_table.h"
#include "kit/config/config_start.h"
#include "kit/config/config_values.h"

#include <algorithm>
#include <cstring>

namespace {

enum class LineType {
    ignore,
    com_port,
    fossil_port,
    modem_bps,
    local_mode,
    user_name,
    user_first_name,
    user_last_name,
    alias,
    hours_left,
    minutes_left,
    seconds_left,
    ansi,
    avatar,
    page_pausing,
    screen_length,
    screen_clearing,
    security,
    city,
    node,
    sysop_name,
    sysop_first_name,
    sysop_last_name,
    system_name,
    rip,
};

struct LineWord {
    std::string_view word;
    LineType type;
};

constexpr LineWord line_words[] = {
    {"Ignore", LineType::ignore},
    {"ComPort", LineType::com_port},
    {"FossilPort", LineType::fossil_port},
    {"ModemBPS", LineType::modem_bps},
    {"LocalMode", LineType::local_mode},
    {"UserName", LineType::user_name},
    {"UserFirstName", LineType::user_first_name},
    {"UserLastName", LineType::user_last_name},
    {"Alias", LineType::alias},
    {"HoursLeft", LineType::hours_left},
    {"MinutesLeft", LineType::minutes_left},
    {"SecondsLeft", LineType::seconds_left},
    {"ANSI", LineType::ansi},
    {"AVATAR", LineType::avatar},
    {"PagePausing", LineType::page_pausing},
    {"ScreenLength", LineType::screen_length},
    {"ScreenClearing", LineType::screen_clearing},
    {"Security", LineType::security},
    {"City", LineType::city},
    {"Node", LineType::node},
    {"SysopName", LineType::sysop_name},
    {"SysopFirstName", LineType::sysop_first_name},
    {"SysopLastName", LineType::sysop_last_name},
    {"SystemName", LineType::system_name},
    {"RIP", LineType::rip},
};

constexpr std::size_t line_most = 254;
constexpr int most_minutes = 32767;

std::int16_t low16(std::uint32_t n) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
}

void add_minutes(ODControl &ctl, std::uint32_t minutes) {
    std::uint32_t sum =
        static_cast<std::uint32_t>(std::max<int>(ctl.user_timelimit, 0)) +
        std::min<std::uint32_t>(minutes, most_minutes);
    ctl.user_timelimit =
        static_cast<std::int16_t>(std::min<std::uint32_t>(sum, most_minutes));
}

// Appends " last" to a name, the whole cut to `most` characters.
void append_name(char *dst, std::size_t most, std::string_view last) {
    std::string whole = dst;
    whole += ' ';
    whole += name_case(last);
    config_copy(dst, most + 1, whole);
}

void set_display(CustomDrop &drop, ODControl &ctl) {
    ctl.user_display = drop.avatar ? ODDisplay::avatar
                       : drop.ansi ? ODDisplay::ansi
                                   : ODDisplay::plain;
}

bool find_type(std::string_view word, const ODControl &ctl, LineType &type) {
    const LineWord *row = word_find(word, line_words, &ctl.config_line_words);
    if (row) type = row->type;
    return row != nullptr;
}

} // namespace

std::string name_case(std::string_view text) {
    std::string s(text);
    bool start = true;
    for (char &c : s) {
        c = start ? ascii_upper(c) : ascii_lower(c);
        start = c == ' ' || c == '\t' || c == ',' || c == '-' || c == '.';
    }
    return s;
}

void custom_drop_open(CustomDrop &drop, std::string_view bytes,
                      ODControl &ctl) {
    drop = CustomDrop{};
    drop.text = dos_text(bytes);
    drop.open = true;
    ctl.drop_kind = ODDropKind::custom;
    config_copy(ctl.user_name, sizeof ctl.user_name, "Unknown User");
    config_copy(ctl.user_location, sizeof ctl.user_location,
                "Unknown Location");
    ctl.user_security = 1;
    ctl.user_timelimit = 0;
    ctl.user_display = ODDisplay::ansi;
    ctl.user_rip = false;
    ctl.user_page_pausing = true;
    ctl.user_screen_length = 23;
    ctl.user_screen_clearing = true;
    ctl.page_duration = 15;
}

void custom_drop_fill_words(ODControl &ctl) {
    word_fill(line_words, ctl.config_line_words);
}

void custom_drop_close(CustomDrop &drop) {
    drop.open = false;
    drop.text.clear();
    drop.pos = 0;
}

void custom_drop_line(CustomDrop &drop, std::string_view line_type,
                      ODControl &ctl) {
    if (!drop.open || drop.pos >= drop.text.size()) return;
    std::size_t end = drop.text.find('\n', drop.pos);
    if (end == std::string::npos) end = drop.text.size();
    std::string_view line(drop.text.data() + drop.pos,
                          std::min(end - drop.pos, line_most));
    drop.pos = end < drop.text.size() ? end + 1 : end;

    LineType type = LineType::ignore;
    if (!find_type(line_type, ctl, type)) return;
    switch (type) {
    case LineType::ignore:
        break;
    case LineType::com_port:
        ctl.port = static_cast<std::int16_t>(low16(config_number(line)) - 1);
        break;
    case LineType::fossil_port:
        ctl.port = low16(config_number(line));
        break;
    case LineType::modem_bps:
        // The whole number: 115200 stays 115200.
        ctl.baud = static_cast<std::int32_t>(config_number(line));
        break;
    case LineType::local_mode:
        if (config_yes(line)) ctl.baud = 0;
        break;
    case LineType::user_name:
    case LineType::user_first_name:
        config_copy(ctl.user_name, 35, name_case(line));
        break;
    case LineType::user_last_name:
        append_name(ctl.user_name, 35, line);
        break;
    case LineType::alias:
        config_copy(ctl.user_handle, 36, name_case(line));
        break;
    case LineType::hours_left:
        add_minutes(ctl, config_number(line) * 60u);
        break;
    case LineType::minutes_left: {
        ConfigTime t = config_time(line);
        add_minutes(ctl,
                    t.count >= 2 ? t.part[0] * 60u + t.part[1] : t.part[0]);
        break;
    }
    case LineType::seconds_left: {
        ConfigTime t = config_time(line);
        std::uint32_t m = t.count >= 3
                              ? t.part[0] * 60u + t.part[1] + t.part[2] / 60u
                          : t.count == 2 ? t.part[0] + t.part[1] / 60u
                                         : t.part[0] / 60u;
        add_minutes(ctl, m);
        break;
    }
    case LineType::ansi:
        drop.ansi = config_yes(line);
        set_display(drop, ctl);
        break;
    case LineType::avatar:
        drop.avatar = config_yes(line);
        set_display(drop, ctl);
        break;
    case LineType::page_pausing:
        ctl.user_page_pausing = config_yes(line);
        break;
    case LineType::screen_length:
        ctl.user_screen_length = low16(config_number(line));
        break;
    case LineType::screen_clearing:
        ctl.user_screen_clearing = config_yes(line);
        break;
    case LineType::security:
        ctl.user_security = low16(config_number(line));
        break;
    case LineType::city:
        config_copy(ctl.user_location, 26, name_case(line));
        break;
    case LineType::node:
        ctl.node = static_cast<std::uint16_t>(config_number(line));
        break;
    case LineType::sysop_name:
    case LineType::sysop_first_name:
        config_copy(ctl.sysop_name, 39, name_case(line));
        break;
    case LineType::sysop_last_name:
        append_name(ctl.sysop_name, 39, line);
        break;
    case LineType::system_name:
        config_copy(ctl.system_name, 40, line);
        break;
    case LineType::rip:
        ctl.user_rip = config_yes(line);
        break;
    }
}

// The start-up's part: a file that gave no time means 30 minutes, and
// ComPort 0 (port -1) is a local call.
void custom_drop_start() {
    if (od_control.user_timelimit == 0) od_control.user_timelimit = 30;
    if (od_control.port == -1) od_control.baud = 0;
}
