/*
 * Turns a caller-information text into ODControl fields, one line per call, with the caller naming
 * what each line holds. custom_drop_open has to run first: it stores the text and resets the
 * fields that the lines then overwrite or add to. Each custom_drop_line takes the next line, finds
 * its type in line_words and runs that row's function on an Item. CustomDrop carries the read
 * position and the two display flags from call to call. custom_drop_start settles time and local
 * mode afterwards, on the global od_control.
 */
#include "kit/config/custom_drop.h"

#include "dos/ascii.h"
#include "dos/dos.h"
#include "kit/base/word_table.h"
#include "kit/config/config_start.h"
#include "kit/config/config_values.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t line_most = 254;
constexpr int most_minutes = 32767;

// Keeps the low 16 bits and reads them as signed, so 70000 becomes 4464 and 65535 becomes -1.
std::int16_t low16(std::uint32_t n) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
}

// Time lines add up: HoursLeft 2 followed by MinutesLeft 15 leaves 135. Both terms are held to
// 0..32767 before the addition, so the sum is at most 65534 and cannot wrap before the final cap.
void add_minutes(ODControl &ctl, std::uint32_t minutes) {
    std::uint32_t sum =
        static_cast<std::uint32_t>(std::max<int>(ctl.user_timelimit, 0)) +
        std::min<std::uint32_t>(minutes, most_minutes);
    ctl.user_timelimit =
        static_cast<std::int16_t>(std::min<std::uint32_t>(sum, most_minutes));
}

// Appends " last" to a name, the whole cut to `most` characters.
void append_name(char *dst, std::size_t most, std::string_view last) {
    // The joined name is built in a separate string because dst is both source and target. dst
    // must already be terminated and have room for most + 1 characters.
    std::string whole = dst;
    whole += ' ';
    whole += name_case(last);
    config_copy(dst, most + 1, whole);
}

// Works from both stored flags, so the ANSI and AVATAR lines may come in either order: ANSI no
// with AVATAR yes still gives avatar.
void set_display(CustomDrop &drop, ODControl &ctl) {
    ctl.user_display = drop.avatar ? ODDisplay::avatar
                       : drop.ansi ? ODDisplay::ansi
                                   : ODDisplay::plain;
}

// How many characters each line keeps. A UserName line keeps one fewer
// than the whole name, which a UserLastName line may fill; a SysopLastName
// line likewise fills the sysop's name past its SysopName line.
constexpr std::size_t first_name_most = 34;
// From here on each limit is one less than the size of its ODControl array, leaving room for the
// terminator; change the two together.
constexpr std::size_t name_most = 35;
constexpr std::size_t alias_most = 35;
constexpr std::size_t city_most = 25;
constexpr std::size_t sysop_first_most = 38;
constexpr std::size_t sysop_most = 39;
constexpr std::size_t system_name_most = 39;

// A line of the file and what it may change.
struct Item {
    // Points into drop.text, so a handler must not change that text while it uses the line.
    std::string_view line;
    CustomDrop &drop;
    ODControl &ctl;
};

void first_name(Item &i) {
    config_copy(i.ctl.user_name, first_name_most + 1, name_case(i.line));
}

void sysop_first_name(Item &i) {
    config_copy(i.ctl.sysop_name, sysop_first_most + 1, name_case(i.line));
}

// A line type's word and what its line does.
struct LineWord {
    std::string_view word;
    void (*apply)(Item &i);
};

// In the order of od_control.config_line_words.
constexpr LineWord line_words[] = {
    {"Ignore", [](Item &) {}},
    {"ComPort",
     [](Item &i) {
         // The file counts ports from 1 and the kit from 0: ComPort 1 gives port 0. ComPort 0
         // gives -1, which custom_drop_start takes as a local call. FossilPort numbers are stored
         // without this shift.
         i.ctl.port =
             static_cast<std::int16_t>(low16(config_number(i.line)) - 1);
     }},
    {"FossilPort", [](Item &i) { i.ctl.port = low16(config_number(i.line)); }},
    {"ModemBPS",
     [](Item &i) {
         // The whole number: 115200 stays 115200.
         i.ctl.baud = static_cast<std::int32_t>(config_number(i.line));
     }},
    {"LocalMode",
     [](Item &i) {
         // A "no" leaves the baud rate as it stands.
         if (config_yes(i.line)) i.ctl.baud = 0;
     }},
    {"UserName", first_name},
    {"UserFirstName", first_name},
    {"UserLastName",
     [](Item &i) { append_name(i.ctl.user_name, name_most, i.line); }},
    {"Alias",
     [](Item &i) {
         config_copy(i.ctl.user_handle, alias_most + 1, name_case(i.line));
     }},
    {"HoursLeft",
     [](Item &i) { add_minutes(i.ctl, config_number(i.line) * 60u); }},
    {"MinutesLeft",
     [](Item &i) {
         // One number is plain minutes, two or more are hours and minutes: "90" and "1:30" both
         // add 90.
         ConfigTime t = config_time(i.line);
         add_minutes(i.ctl,
                     t.count >= 2 ? t.part[0] * 60u + t.part[1] : t.part[0]);
     }},
    {"SecondsLeft",
     [](Item &i) {
         // The meaning of the first number depends on the count: "5400" is seconds, "90:30"
         // minutes and seconds, "1:30:45" hours, minutes and seconds. Each of these adds 90, as
         // leftover seconds are dropped.
         ConfigTime t = config_time(i.line);
         std::uint32_t m = t.count >= 3
                               ? t.part[0] * 60u + t.part[1] + t.part[2] / 60u
                           : t.count == 2 ? t.part[0] + t.part[1] / 60u
                                          : t.part[0] / 60u;
         add_minutes(i.ctl, m);
     }},
    {"ANSI",
     [](Item &i) {
         i.drop.ansi = config_yes(i.line);
         set_display(i.drop, i.ctl);
     }},
    {"AVATAR",
     [](Item &i) {
         i.drop.avatar = config_yes(i.line);
         set_display(i.drop, i.ctl);
     }},
    {"PagePausing",
     [](Item &i) { i.ctl.user_page_pausing = config_yes(i.line); }},
    {"ScreenLength",
     [](Item &i) { i.ctl.user_screen_length = low16(config_number(i.line)); }},
    {"ScreenClearing",
     [](Item &i) { i.ctl.user_screen_clearing = config_yes(i.line); }},
    {"Security",
     [](Item &i) { i.ctl.user_security = low16(config_number(i.line)); }},
    {"City",
     [](Item &i) {
         config_copy(i.ctl.user_location, city_most + 1, name_case(i.line));
     }},
    {"Node",
     [](Item &i) {
         i.ctl.node = static_cast<std::uint16_t>(config_number(i.line));
     }},
    {"SysopName", sysop_first_name},
    {"SysopFirstName", sysop_first_name},
    {"SysopLastName",
     [](Item &i) { append_name(i.ctl.sysop_name, sysop_most, i.line); }},
    {"SystemName",
     [](Item &i) {
         // Stored as written, without the name_case that the other text lines go through.
         config_copy(i.ctl.system_name, system_name_most + 1, i.line);
     }},
    {"RIP", [](Item &i) { i.ctl.user_rip = config_yes(i.line); }},
};

} // namespace

std::string name_case(std::string_view text) {
    std::string s(text);
    bool start = true;
    for (char &c : s) {
        c = start ? ascii_upper(c) : ascii_lower(c);
        // Decides about the next character. An apostrophe is not in the list, so "O'BRIEN" becomes
        // "O'brien".
        start = c == ' ' || c == '\t' || c == ',' || c == '-' || c == '.';
    }
    return s;
}

void custom_drop_open(CustomDrop &drop, std::string_view bytes,
                      ODControl &ctl) {
    // Clears the position and display flags of an earlier file; the default flags agree with the
    // ansi display set below.
    drop = CustomDrop{};
    drop.text = dos_text(bytes);
    drop.open = true;
    ctl.drop_kind = ODDropKind::custom;
    config_copy(ctl.user_name, sizeof ctl.user_name, "Unknown User");
    config_copy(ctl.user_location, sizeof ctl.user_location,
                "Unknown Location");
    ctl.user_security = 1;
    // Must start at 0, because the time lines add to it and custom_drop_start reads 0 as no time
    // given.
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
    // A line over 254 characters is cut for its handler, but the position below moves past its
    // real end, so the rest is never read as another line.
    std::string_view line(drop.text.data() + drop.pos,
                          std::min(end - drop.pos, line_most));
    // Moves on before the type is looked up, so an unknown type still uses up its line and the
    // following types stay in step with the text.
    drop.pos = end < drop.text.size() ? end + 1 : end;

    const LineWord *row =
        word_find(line_type, line_words, &ctl.config_line_words);
    if (!row) return;
    Item item{line, drop, ctl};
    row->apply(item);
}

// The start-up's part: a file that gave no time means 30 minutes, and
// ComPort 0 (port -1) is a local call.
void custom_drop_start() {
    // A file whose time lines add up to 0 gets the 30 minutes too.
    if (od_control.user_timelimit == 0) od_control.user_timelimit = 30;
    if (od_control.port == -1) od_control.baud = 0;
}
