#include "kit/config/config_file.h"

#include "dos/ascii.h"
#include "dos/dos.h"
#include "kit/base/word_table.h"
#include "kit/config/colour_config.h"
#include "kit/config/config_start.h"
#include "kit/config/config_values.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// CP437, UTF-8 (or UTF8) and Auto, in any case; anything else is CP437.
ODCharset charset_named(std::string_view value) {
    if (ascii_same(value, "UTF-8") || ascii_same(value, "UTF8"))
        return ODCharset::utf8;
    if (ascii_same(value, "AUTO")) return ODCharset::detect;
    return ODCharset::cp437;
}

constexpr std::size_t keyword_kept = 32;
constexpr std::size_t path_most = PATH_MAX - 1; // a host path, whole

// A keyword line's value and what it may change.
struct Line {
    std::string_view value;
    const ConfigSource &source;
    ODControl &ctl;
    ConfigHeld &held;
    CustomDrop &drop;
};

std::int16_t low16(std::uint32_t n) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
}

std::uint8_t colour(std::string_view value) {
    return od_color_config(std::string(value).c_str());
}

// A path value is taken whole or the start-up fails: a directory cut short
// can name another node's directory.
bool path_fits(std::string_view value, const char *keyword, ConfigHeld &held) {
    if (value.size() <= path_most) return true;
    held.failure = "Value too long for configuration keyword: ";
    held.failure += keyword;
    held.failure += " (at most " + std::to_string(path_most) + " characters)";
    return false;
}

// One of the seven days' paging hours, `day` 0 for Sunday: only today's
// line counts.
void paging_hours(Line &l, int day) {
    if (day != l.source.weekday) return;
    // The end time follows where the start time stopped.
    ConfigTime start = config_time(l.value);
    ConfigTime end = config_time(l.value.substr(start.used));
    l.held.paging = true;
    l.held.paging_start = static_cast<int>(start.minutes_of_day());
    l.held.paging_end = static_cast<int>(end.minutes_of_day());
}

void file_list_colour(Line &l, int n) {
    l.ctl.file_list_colours[n] = colour(l.value);
}

void popup_colour(Line &l, int n) {
    l.ctl.popup_colours[n] = colour(l.value);
}

// A keyword and what its line does; `n` tells the rows of a group apart
// (the day, the colour's place).
struct Keyword {
    std::string_view word;
    void (*apply)(Line &l, int n);
    int n = 0;
};

// In the order of od_control.config_keywords.
constexpr Keyword keywords[] = {
    {"Node",
     [](Line &l, int) {
         l.ctl.node = static_cast<std::uint16_t>(config_number(l.value));
     }},
    {"BBSDir",
     [](Line &l, int) {
         static_assert(sizeof l.ctl.info_path > path_most);
         if (path_fits(l.value, "BBSDir", l.held))
             config_copy(l.ctl.info_path, sizeof l.ctl.info_path, l.value);
     }},
    {"DoorDir",
     [](Line &l, int) {
         static_assert(sizeof l.ctl.door_dir > path_most);
         std::string dir = door_dir_value(l.value);
         if (!path_fits(dir, "DoorDir", l.held)) return;
         config_copy(l.ctl.door_dir, sizeof l.ctl.door_dir, dir);
         l.held.door_dir = true;
     }},
    {"LogFileName",
     [](Line &l, int) {
         config_copy(l.ctl.log_file_name, sizeof l.ctl.log_file_name, l.value);
     }},
    {"DisableLogging", [](Line &l, int) { l.ctl.disable_logging = true; }},
    {"SundayPagingHours", paging_hours, 0},
    {"MondayPagingHours", paging_hours, 1},
    {"TuesdayPagingHours", paging_hours, 2},
    {"WednesdayPagingHours", paging_hours, 3},
    {"ThursdayPagingHours", paging_hours, 4},
    {"FridayPagingHours", paging_hours, 5},
    {"SaturdayPagingHours", paging_hours, 6},
    {"MaximumDoorTime",
     [](Line &l, int) { l.ctl.max_time = low16(config_number(l.value)); }},
    {"SysopName",
     [](Line &l, int) {
         config_copy(l.held.sysop_name, sizeof l.held.sysop_name, l.value);
     }},
    {"SystemName",
     [](Line &l, int) {
         config_copy(l.held.system_name, sizeof l.held.system_name, l.value);
     }},
    {"SwappingDisable", [](Line &l, int) { l.ctl.swapping_disable = true; }},
    {"SwappingDir",
     [](Line &l, int) {
         config_copy(l.ctl.swapping_dir, sizeof l.ctl.swapping_dir, l.value);
     }},
    {"SwappingNoEMS", [](Line &l, int) { l.ctl.swapping_no_ems = true; }},
    {"LockedBPS",
     [](Line &l, int) {
         std::uint32_t bps = config_number(l.value);
         l.ctl.forced_baud = bps == 1 ? 0 : static_cast<std::int32_t>(bps);
     }},
    {"SerialPort",
     [](Line &l, int) {
         l.ctl.forced_port = low16(config_number(l.value));
         l.ctl.forced_port_set = true;
     }},
    {"CustomFileName",
     [](Line &l, int) {
         if (l.drop.open || l.ctl.force_local || !l.source.find_custom) return;
         if (!path_fits(l.value, "CustomFileName", l.held)) return;
         std::string name(l.value), bytes;
         if (l.source.find_custom(name.c_str(), l.ctl.info_path, bytes))
             custom_drop_open(l.drop, bytes, l.ctl);
     }},
    {"CustomFileLine",
     [](Line &l, int) { custom_drop_line(l.drop, l.value, l.ctl); }},
    {"InactivityTimeout",
     [](Line &l, int) {
         l.held.inactivity = static_cast<int>(
             std::min<std::uint32_t>(config_number(l.value), INT_MAX));
     }},
    {"PageDuration",
     [](Line &l, int) {
         l.held.page_duration_given = true;
         l.held.page_duration =
             static_cast<std::uint8_t>(config_number(l.value));
     }},
    {"ChatUserColour",
     [](Line &l, int) { l.ctl.chat_user_colour = colour(l.value); }},
    {"ChatSysopColour",
     [](Line &l, int) { l.ctl.chat_sysop_colour = colour(l.value); }},
    {"FileListTitleColour", file_list_colour, 0},
    {"FileListNameColour", file_list_colour, 1},
    {"FileListSizeColour", file_list_colour, 2},
    {"FileListDescriptionColour", file_list_colour, 3},
    {"FileListOfflineColour", file_list_colour, 4},
    {"Personality",
     [](Line &l, int) {
         config_copy(l.ctl.personality, sizeof l.ctl.personality, l.value);
     }},
    {"NoFossil", [](Line &l, int) { l.ctl.no_fossil = true; }},
    {"PortAddress",
     [](Line &l, int) {
         // No hexadecimal digit at all reads as 0: the kit's own choice.
         l.ctl.port_address = static_cast<std::uint16_t>(config_hex(l.value));
     }},
    {"PortIRQ",
     [](Line &l, int) {
         auto irq = static_cast<std::uint8_t>(config_number(l.value));
         if (irq >= 1 && irq <= 14) l.ctl.port_irq = irq;
     }},
    {"ReceiveBuffer",
     [](Line &l, int) { l.ctl.receive_buffer = config_number(l.value); }},
    {"TransmitBuffer",
     [](Line &l, int) { l.ctl.transmit_buffer = config_number(l.value); }},
    {"PagePromptColour",
     [](Line &l, int) { l.ctl.page_prompt_colour = colour(l.value); }},
    {"LocalMode", [](Line &l, int) { l.ctl.force_local = true; }},
    {"PopupMenuTitleColour", popup_colour, 0},
    {"PopupMenuBorderColour", popup_colour, 1},
    {"PopupMenuTextColour", popup_colour, 2},
    {"PopupMenuKeyColour", popup_colour, 3},
    {"PopupMenuHighlightColour", popup_colour, 4},
    {"PopupMenuHighKeyColour", popup_colour, 5},
    {"NoFIFO", [](Line &l, int) { l.ctl.no_fifo = true; }},
    {"FIFOTriggerSize",
     [](Line &l, int) {
         auto size = static_cast<std::uint8_t>(config_number(l.value));
         l.ctl.fifo_trigger =
             size == 1 || size == 4 || size == 8 || size == 14 ? size : 4;
     }},
    {"DisableDTR",
     [](Line &l, int) {
         config_copy(l.ctl.disable_dtr, sizeof l.ctl.disable_dtr, l.value);
     }},
    {"NoDTRDisable", [](Line &l, int) { l.ctl.no_dtr_disable = true; }},
};

// Beyond the host program's word table: always known by these words.
constexpr Keyword kit_keywords[] = {
    {"CallerCharset",
     [](Line &l, int) { l.ctl.caller_charset = charset_named(l.value); }},
    {"NoConfinement", [](Line &l, int) { l.ctl.no_confinement = true; }},
};

void read_line(std::string_view line, const ConfigSource &source,
               ODControl &ctl, ConfigHeld &held, CustomDrop &drop) {
    // A comment runs to the end of the line, inside a value too.
    line = line.substr(0, std::min(line.find(';'), line.find('\0')));
    std::size_t i = 0;
    while (i < line.size() && config_blank(line[i]))
        ++i;
    if (i == line.size()) return;
    std::size_t k = i;
    while (k < line.size() && !config_blank(line[k]))
        ++k;
    char upper[keyword_kept + 1];
    std::size_t n = std::min(k - i, keyword_kept);
    for (std::size_t j = 0; j < n; ++j)
        upper[j] = ascii_upper(line[i + j]);
    upper[n] = '\0';
    std::string_view keyword(upper, n);
    while (k < line.size() && config_blank(line[k]))
        ++k;
    std::string_view value = line.substr(k);
    while (!value.empty() && config_blank(value.back()))
        value.remove_suffix(1);

    const Keyword *row = word_find(keyword, keywords, &ctl.config_keywords);
    if (!row)
        for (const Keyword &extra : kit_keywords)
            if (ascii_same(keyword, extra.word)) row = &extra;
    if (row) {
        Line l{value, source, ctl, held, drop};
        row->apply(l, row->n);
    }
    if (ctl.config_callback)
        ctl.config_callback(upper, std::string(value).c_str());
}

} // namespace

std::string door_dir_value(std::string_view value) {
    std::string dir(value);
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

void config_read_text(std::string_view bytes, const ConfigSource &source,
                      ODControl &ctl, ConfigHeld &held, CustomDrop &drop) {
    std::string text = dos_text(bytes);
    // Each line whole, up to its line end: the tail of a long comment or
    // value is part of that line, never a keyword line of its own.
    std::string_view rest(text);
    while (!rest.empty() && held.failure.empty()) {
        std::size_t end = std::min(rest.find('\n'), rest.size());
        read_line(rest.substr(0, end), source, ctl, held, drop);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
}

void config_apply_names(const ConfigHeld &held, ODControl &ctl) {
    if (held.sysop_name[0])
        config_copy(ctl.sysop_name, sizeof ctl.sysop_name, held.sysop_name);
    if (held.system_name[0])
        config_copy(ctl.system_name, sizeof ctl.system_name, held.system_name);
}

void config_fill_words(ODControl &ctl) {
    word_fill(keywords, ctl.config_keywords);
    custom_drop_fill_words(ctl);
    colour_fill_words(ctl);
}

void config_fill_defaults(ODControl &ctl) {
    if (ctl.paging_start == 0 && ctl.paging_end == 0) {
        ctl.paging_start = 8 * 60;
        ctl.paging_end = 22 * 60;
    }
    if (ctl.page_duration == 0) ctl.page_duration = 15;
    if (ctl.chat_user_colour == 0) ctl.chat_user_colour = 0x0F;
    if (ctl.chat_sysop_colour == 0) ctl.chat_sysop_colour = 0x0C;
    if (ctl.page_prompt_colour == 0) ctl.page_prompt_colour = 0x0F;
    if (ctl.receive_buffer == 0) ctl.receive_buffer = 256;
    if (ctl.transmit_buffer == 0) ctl.transmit_buffer = 1024;
    if (ctl.fifo_trigger == 0) ctl.fifo_trigger = 4;
}
