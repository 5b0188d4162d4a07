#include "kit/config/config_file.h"

#include "dos/ascii.h"
#include "dos/dos.h"
#include "dos/notice.h"
#include "kit/base/colour_words.h"
#include "kit/base/word_table.h"
#include "kit/config/colour_config.h"
#include "kit/config/config_start.h"
#include "kit/config/config_values.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// CP437, UTF-8 (or UTF8) and Auto, in any case; anything else is CP437.
ODCharset charset_named(std::string_view value) {
    if (ascii_same(value, "UTF-8") || ascii_same(value, "UTF8"))
        return ODCharset::utf8;
    if (ascii_same(value, "AUTO")) return ODCharset::detect;
    return ODCharset::cp437;
}

// Longer keywords are cut to this length before the lookup, so a word in the tables must stay
// within 32 characters to be matched whole.
constexpr std::size_t keyword_kept = 32;
constexpr std::size_t path_most = PATH_MAX - 1; // a host path, whole

// A keyword line's value and what it may change. `note` is set when the
// value read as less, or other, than the line says: the sysop is told what
// was taken.
struct Line {
    std::string_view value;
    const ConfigSource &source;
    ODControl &ctl;
    ConfigHeld &held;
    CustomDrop &drop;
    std::string note;
};

void noted(Line &l, std::string what) {
    if (l.note.empty()) l.note = std::move(what);
}

bool digits_only(std::string_view v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

// A number of at most `bits` bits, its digits read as they always are
// (leading digits count, the rest is skipped); a value that is not that
// number as written is noted with what it read as.
std::uint32_t number(Line &l, int bits = 32) {
    std::uint32_t n = config_number(l.value);
    if (bits < 32) n &= (1u << bits) - 1;
    std::string_view v = l.value;
    while (v.size() > 1 && v.front() == '0')
        v.remove_prefix(1);
    if (!digits_only(v) || std::to_string(n) != v)
        noted(l, "read as " + std::to_string(n));
    return n;
}

// Keeps the low 16 bits and reads them as signed: 65535 becomes -1 and 70000 becomes 4464.
std::int16_t low16(std::uint32_t n) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
}

// A text setting of `size` bytes; a longer value is cut, and noted.
void text(Line &l, char *dst, std::size_t size) {
    if (l.value.size() > size - 1)
        noted(l, "cut to " + std::to_string(size - 1) + " characters");
    config_copy(dst, size, l.value);
}

// A keyword whose presence alone does it: a value beside it changes
// nothing, which a sysop writing "No" would not expect.
void presence(Line &l, bool &flag) {
    flag = true;
    if (!l.value.empty()) noted(l, "takes no value: set all the same");
}

std::uint8_t colour(Line &l) {
    std::string_view rest = l.value;
    while (!rest.empty()) {
        std::size_t start = 0;
        while (start < rest.size() && config_blank(rest[start]))
            ++start;
        std::size_t end = start;
        while (end < rest.size() && !config_blank(rest[end]))
            ++end;
        std::string_view word = rest.substr(start, end - start);
        rest.remove_prefix(end);
        if (word.empty() || ascii_same(word, "ON")) continue;
        bool known = false;
        for (const ColourWord &c : colour_words)
            known = known || ascii_same(word, c.word);
        if (!known)
            noted(l,
                  "\"" + std::string(word) + "\" is no colour word: skipped");
    }
    return od_color_config(std::string(l.value).c_str());
}

// One of the given words, in any case, else `otherwise` is taken and noted.
bool one_of(Line &l, std::initializer_list<std::string_view> words,
            const char *otherwise) {
    for (std::string_view w : words)
        if (ascii_same(l.value, w)) return true;
    noted(l, otherwise);
    return false;
}

// A path value is taken whole or the start-up fails: a directory cut short
// can name another node's directory.
bool path_fits(std::string_view value, const char *keyword, ConfigHeld &held) {
    // One byte of PATH_MAX is left for the closing zero, hence path_most. The failure set below
    // also stops the loop in config_read_text, so no later line is applied.
    if (value.size() <= path_most) return true;
    held.failure = "Value too long for configuration keyword: ";
    held.failure += keyword;
    held.failure += " (at most " + std::to_string(path_most) + " characters)";
    return false;
}

std::string clock_time(std::uint32_t minutes) {
    char hhmm[16];
    std::snprintf(hhmm, sizeof hhmm, "%02u:%02u", minutes / 60 % 100,
                  minutes % 60);
    return hhmm;
}

// One of the seven days' paging hours, `day` 0 for Sunday: only today's
// line counts, every day's is checked.
void paging_hours(Line &l, int day) {
    // The end time follows where the start time stopped.
    ConfigTime start = config_time(l.value);
    ConfigTime end = config_time(l.value.substr(start.used));
    std::string_view after = l.value.substr(start.used + end.used);
    if (start.count == 0 || end.count == 0 ||
        after.find_first_not_of(" \t") != std::string_view::npos)
        noted(l, "read as " + clock_time(start.minutes_of_day()) + " to " +
                     clock_time(end.minutes_of_day()));
    if (day != l.source.weekday) return;
    l.held.paging = true;
    l.held.paging_start = static_cast<int>(start.minutes_of_day());
    l.held.paging_end = static_cast<int>(end.minutes_of_day());
}

void file_list_colour(Line &l, int n) {
    l.ctl.file_list_colours[n] = colour(l);
}

void popup_colour(Line &l, int n) {
    l.ctl.popup_colours[n] = colour(l);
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
         l.ctl.node = static_cast<std::uint16_t>(number(l, 16));
     }},
    {"BBSDir",
     [](Line &l, int) {
         // Stops the build if the field ever becomes too small for a path that path_fits lets
         // through, plus its zero byte.
         static_assert(sizeof l.ctl.info_path > path_most);
         if (path_fits(l.value, "BBSDir", l.held))
             config_copy(l.ctl.info_path, sizeof l.ctl.info_path, l.value);
     }},
    {"DoorDir",
     [](Line &l, int) {
         static_assert(sizeof l.ctl.door_dir > path_most);
         // Settled before the length check, so a closing backslash that is dropped anyway does not
         // count towards the limit.
         std::string dir = door_dir_value(l.value);
         if (!path_fits(dir, "DoorDir", l.held)) return;
         config_copy(l.ctl.door_dir, sizeof l.ctl.door_dir, dir);
         l.held.door_dir = true;
     }},
    {"LogFileName",
     [](Line &l, int) {
         text(l, l.ctl.log_file_name, sizeof l.ctl.log_file_name);
     }},
    {"DisableLogging",
     [](Line &l, int) { presence(l, l.ctl.disable_logging); }},
    {"SundayPagingHours", paging_hours, 0},
    {"MondayPagingHours", paging_hours, 1},
    {"TuesdayPagingHours", paging_hours, 2},
    {"WednesdayPagingHours", paging_hours, 3},
    {"ThursdayPagingHours", paging_hours, 4},
    {"FridayPagingHours", paging_hours, 5},
    {"SaturdayPagingHours", paging_hours, 6},
    {"MaximumDoorTime",
     [](Line &l, int) { l.ctl.max_time = low16(number(l, 16)); }},
    {"SysopName",
     [](Line &l, int) {
         text(l, l.held.sysop_name, sizeof l.held.sysop_name);
     }},
    {"SystemName",
     [](Line &l, int) {
         text(l, l.held.system_name, sizeof l.held.system_name);
     }},
    {"SwappingDisable",
     [](Line &l, int) { presence(l, l.ctl.swapping_disable); }},
    {"SwappingDir",
     [](Line &l, int) {
         text(l, l.ctl.swapping_dir, sizeof l.ctl.swapping_dir);
     }},
    {"SwappingNoEMS", [](Line &l, int) { presence(l, l.ctl.swapping_no_ems); }},
    {"LockedBPS",
     [](Line &l, int) {
         std::uint32_t bps = number(l);
         l.ctl.forced_baud = bps == 1 ? 0 : static_cast<std::int32_t>(bps);
     }},
    {"SerialPort",
     [](Line &l, int) {
         l.ctl.forced_port = low16(number(l, 16));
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
         l.held.inactivity =
             static_cast<int>(std::min<std::uint32_t>(number(l), INT_MAX));
     }},
    {"PageDuration",
     [](Line &l, int) {
         l.held.page_duration_given = true;
         l.held.page_duration = static_cast<std::uint8_t>(number(l, 8));
     }},
    {"ChatUserColour",
     [](Line &l, int) { l.ctl.chat_user_colour = colour(l); }},
    {"ChatSysopColour",
     [](Line &l, int) { l.ctl.chat_sysop_colour = colour(l); }},
    {"FileListTitleColour", file_list_colour, 0},
    {"FileListNameColour", file_list_colour, 1},
    {"FileListSizeColour", file_list_colour, 2},
    {"FileListDescriptionColour", file_list_colour, 3},
    {"FileListOfflineColour", file_list_colour, 4},
    {"Personality",
     [](Line &l, int) {
         text(l, l.ctl.personality, sizeof l.ctl.personality);
         one_of(l, {"STANDARD", "REMOTEACCESS", "WILDCAT", "PCBOARD"},
                "not STANDARD, REMOTEACCESS, WILDCAT or PCBOARD: the "
                "standard style");
     }},
    {"NoFossil", [](Line &l, int) { presence(l, l.ctl.no_fossil); }},
    {"PortAddress",
     [](Line &l, int) {
         // No hexadecimal digit at all reads as 0: the kit's own choice.
         auto address = static_cast<std::uint16_t>(config_hex(l.value));
         char written[16];
         std::snprintf(written, sizeof written, "%X", address);
         std::string_view v = l.value;
         if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
             v.remove_prefix(2);
         while (v.size() > 1 && v.front() == '0')
             v.remove_prefix(1);
         if (!ascii_same(v, written))
             noted(l, std::string("read as ") + written + " (hexadecimal)");
         l.ctl.port_address = address;
     }},
    {"PortIRQ",
     [](Line &l, int) {
         auto irq = static_cast<std::uint8_t>(number(l, 8));
         if (irq >= 1 && irq <= 14)
             l.ctl.port_irq = irq;
         else
             noted(l, "not 1 to 14: ignored");
     }},
    {"ReceiveBuffer", [](Line &l, int) { l.ctl.receive_buffer = number(l); }},
    {"TransmitBuffer", [](Line &l, int) { l.ctl.transmit_buffer = number(l); }},
    {"PagePromptColour",
     [](Line &l, int) { l.ctl.page_prompt_colour = colour(l); }},
    {"LocalMode", [](Line &l, int) { presence(l, l.ctl.force_local); }},
    {"PopupMenuTitleColour", popup_colour, 0},
    {"PopupMenuBorderColour", popup_colour, 1},
    {"PopupMenuTextColour", popup_colour, 2},
    {"PopupMenuKeyColour", popup_colour, 3},
    {"PopupMenuHighlightColour", popup_colour, 4},
    {"PopupMenuHighKeyColour", popup_colour, 5},
    {"NoFIFO", [](Line &l, int) { presence(l, l.ctl.no_fifo); }},
    {"FIFOTriggerSize",
     [](Line &l, int) {
         auto size = static_cast<std::uint8_t>(number(l, 8));
         bool known = size == 1 || size == 4 || size == 8 || size == 14;
         if (!known) noted(l, "not 1, 4, 8 or 14: 4 taken");
         l.ctl.fifo_trigger = known ? size : 4;
     }},
    {"DisableDTR",
     [](Line &l, int) {
         text(l, l.ctl.disable_dtr, sizeof l.ctl.disable_dtr);
     }},
    {"NoDTRDisable", [](Line &l, int) { presence(l, l.ctl.no_dtr_disable); }},
};

// Beyond the host program's word table: always known by these words.
constexpr Keyword kit_keywords[] = {
    {"CallerCharset",
     [](Line &l, int) {
         l.ctl.caller_charset = charset_named(l.value);
         one_of(l, {"CP437", "UTF-8", "UTF8", "AUTO"},
                "not CP437, UTF-8 or Auto: CP437");
     }},
    {"NoConfinement", [](Line &l, int) { l.ctl.no_confinement = true; }},
};

// Each line whole, up to its line end, with its number from 1, until `f`
// returns false: the tail of a long comment or value is part of that line,
// never a keyword line of its own.
template <class F> void each_line(std::string_view text, F &&f) {
    for (int number = 1; !text.empty(); ++number) {
        std::size_t end = std::min(text.find('\n'), text.size());
        if (!f(text.substr(0, end), number)) return;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// While the program's own callback reads a line: where its note goes.
std::string *callback_note = nullptr;

// A comment runs to the end of the line, inside a value too.
std::string_view uncommented(std::string_view line) {
    return line.substr(0, std::min(line.find(';'), line.find('\0')));
}

// What the sysop is told of one line: the file, the line, the keyword and
// value as written, and what was taken or ignored.
void tell(const ConfigSource &source, int number, std::string_view keyword,
          std::string_view value, const std::string &what) {
    std::string said = source.file_name ? source.file_name : "door.cfg";
    said += " line " + std::to_string(number) + ": ";
    // As written, cut short where it is long, a control code shown as "?"
    // so that nothing in the file acts on the sysop's terminal.
    constexpr std::size_t shown = 60;
    auto show = [&](std::string_view part) {
        for (char c : part.substr(0, shown))
            said += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
        if (part.size() > shown) said += "...";
    };
    show(keyword);
    if (!value.empty()) {
        said += ' ';
        show(value);
    }
    said += ": " + what;
    dos_notice(said.c_str());
}

void read_line(std::string_view line, int number, const ConfigSource &source,
               ODControl &ctl, ConfigHeld &held, CustomDrop &drop) {
    line = uncommented(line);
    std::size_t i = 0;
    while (i < line.size() && config_blank(line[i]))
        ++i;
    if (i == line.size()) return;
    std::size_t k = i;
    while (k < line.size() && !config_blank(line[k]))
        ++k;
    std::string_view written = line.substr(i, k - i);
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
    std::string note;
    if (row) {
        Line l{value, source, ctl, held, drop, {}};
        row->apply(l, row->n);
        note = std::move(l.note);
    }
    bool taken = row != nullptr;
    if (ctl.config_callback) {
        std::string program_note;
        callback_note = &program_note;
        if (ctl.config_callback(upper, std::string(value).c_str()))
            taken = true;
        callback_note = nullptr;
        if (!program_note.empty()) note = std::move(program_note);
    }
    if (!taken) note = "no such keyword: the line is ignored";
    if (!note.empty()) tell(source, number, written, value, note);
}

} // namespace

void od_config_note(const char *what) {
    if (callback_note) *callback_note = what;
}

std::string door_dir_value(std::string_view value) {
    std::string dir(value);
    // The length test keeps a lone "\" and the colon test keeps "C:\". Just one backslash is taken
    // off.
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

void config_read_text(std::string_view bytes, const ConfigSource &source,
                      ODControl &ctl, ConfigHeld &held, CustomDrop &drop) {
    each_line(dos_text(bytes), [&](std::string_view line, int number) {
        read_line(line, number, source, ctl, held, drop);
        return held.failure.empty();
    });
}

bool config_has_settings(std::string_view bytes) {
    bool found = false;
    each_line(dos_text(bytes), [&](std::string_view line, int) {
        for (char c : uncommented(line))
            found = found || !config_blank(c);
        return !found;
    });
    return found;
}

void config_apply_names(const ConfigHeld &held, ODControl &ctl) {
    // An empty held name leaves the setting alone.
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
    // Both must be 0 to count as unset: 0 to 480 is kept as midnight to 08:00.
    if (ctl.paging_start == 0 && ctl.paging_end == 0) {
        ctl.paging_start = 8 * 60;
        ctl.paging_end = 22 * 60;
    }
    // From here on a 0 counts as not set, wherever it came from.
    if (ctl.page_duration == 0) ctl.page_duration = 15;
    if (ctl.chat_user_colour == 0) ctl.chat_user_colour = 0x0F;
    if (ctl.chat_sysop_colour == 0) ctl.chat_sysop_colour = 0x0C;
    if (ctl.page_prompt_colour == 0) ctl.page_prompt_colour = 0x0F;
    if (ctl.receive_buffer == 0) ctl.receive_buffer = 256;
    if (ctl.transmit_buffer == 0) ctl.transmit_buffer = 1024;
    if (ctl.fifo_trigger == 0) ctl.fifo_trigger = 4;
}
