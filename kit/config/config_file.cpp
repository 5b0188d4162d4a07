#include "kit/config/config_file.h"

#include "dos/dos.h"
#include "kit/config/colour_config.h"
#include "kit/config/config_values.h"
#include "kit/session/kit_state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace {

enum class Kw {
    node,
    bbs_dir,
    door_dir,
    log_file_name,
    disable_logging,
    sunday_paging, // the seven days in order, Sunday first
    monday_paging,
    tuesday_paging,
    wednesday_paging,
    thursday_paging,
    friday_paging,
    saturday_paging,
    maximum_door_time,
    sysop_name,
    system_name,
    swapping_disable,
    swapping_dir,
    swapping_no_ems,
    locked_bps,
    serial_port,
    custom_file_name,
    custom_file_line,
    inactivity_timeout,
    page_duration,
    chat_user_colour,
    chat_sysop_colour,
    file_list_title_colour, // the five file-list colours in order
    file_list_name_colour,
    file_list_size_colour,
    file_list_description_colour,
    file_list_offline_colour,
    personality,
    no_fossil,
    port_address,
    port_irq,
    receive_buffer,
    transmit_buffer,
    page_prompt_colour,
    local_mode,
    popup_title_colour, // the six pop-up menu colours in order
    popup_border_colour,
    popup_text_colour,
    popup_key_colour,
    popup_highlight_colour,
    popup_high_key_colour,
    no_fifo,
    fifo_trigger_size,
    disable_dtr,
    no_dtr_disable,
    caller_charset,
};

struct Keyword {
    std::string_view word; // with its length: a keyword of another length
                           // is passed over without a look at its letters
    Kw kw;
};

constexpr Keyword keywords[] = {
    {"Node", Kw::node},
    {"BBSDir", Kw::bbs_dir},
    {"DoorDir", Kw::door_dir},
    {"LogFileName", Kw::log_file_name},
    {"DisableLogging", Kw::disable_logging},
    {"SundayPagingHours", Kw::sunday_paging},
    {"MondayPagingHours", Kw::monday_paging},
    {"TuesdayPagingHours", Kw::tuesday_paging},
    {"WednesdayPagingHours", Kw::wednesday_paging},
    {"ThursdayPagingHours", Kw::thursday_paging},
    {"FridayPagingHours", Kw::friday_paging},
    {"SaturdayPagingHours", Kw::saturday_paging},
    {"MaximumDoorTime", Kw::maximum_door_time},
    {"SysopName", Kw::sysop_name},
    {"SystemName", Kw::system_name},
    {"SwappingDisable", Kw::swapping_disable},
    {"SwappingDir", Kw::swapping_dir},
    {"SwappingNoEMS", Kw::swapping_no_ems},
    {"LockedBPS", Kw::locked_bps},
    {"SerialPort", Kw::serial_port},
    {"CustomFileName", Kw::custom_file_name},
    {"CustomFileLine", Kw::custom_file_line},
    {"InactivityTimeout", Kw::inactivity_timeout},
    {"PageDuration", Kw::page_duration},
    {"ChatUserColour", Kw::chat_user_colour},
    {"ChatSysopColour", Kw::chat_sysop_colour},
    {"FileListTitleColour", Kw::file_list_title_colour},
    {"FileListNameColour", Kw::file_list_name_colour},
    {"FileListSizeColour", Kw::file_list_size_colour},
    {"FileListDescriptionColour", Kw::file_list_description_colour},
    {"FileListOfflineColour", Kw::file_list_offline_colour},
    {"Personality", Kw::personality},
    {"NoFossil", Kw::no_fossil},
    {"PortAddress", Kw::port_address},
    {"PortIRQ", Kw::port_irq},
    {"ReceiveBuffer", Kw::receive_buffer},
    {"TransmitBuffer", Kw::transmit_buffer},
    {"PagePromptColour", Kw::page_prompt_colour},
    {"LocalMode", Kw::local_mode},
    {"PopupMenuTitleColour", Kw::popup_title_colour},
    {"PopupMenuBorderColour", Kw::popup_border_colour},
    {"PopupMenuTextColour", Kw::popup_text_colour},
    {"PopupMenuKeyColour", Kw::popup_key_colour},
    {"PopupMenuHighlightColour", Kw::popup_highlight_colour},
    {"PopupMenuHighKeyColour", Kw::popup_high_key_colour},
    {"NoFIFO", Kw::no_fifo},
    {"FIFOTriggerSize", Kw::fifo_trigger_size},
    {"DisableDTR", Kw::disable_dtr},
    {"NoDTRDisable", Kw::no_dtr_disable},
    // Beyond the host program's word table: always known by this word.
    {"CallerCharset", Kw::caller_charset},
};

// The word table od_control lets a host program rename covers the keywords
// before CallerCharset.
constexpr std::size_t renamable = std::size(ODControl{}.config_keywords);

// CP437, UTF-8 (or UTF8) and Auto, in any case; anything else is CP437.
ODCharset charset_named(std::string_view value) {
    if (config_word_is(value, "UTF-8") || config_word_is(value, "UTF8"))
        return ODCharset::utf8;
    if (config_word_is(value, "AUTO")) return ODCharset::detect;
    return ODCharset::cp437;
}

constexpr std::size_t piece_most = 256;
constexpr std::size_t keyword_kept = 32;

std::int16_t low16(std::uint32_t n) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(n));
}

std::uint8_t colour(std::string_view value) {
    return od_color_config(std::string(value).c_str());
}

int index_of(Kw kw, Kw first) {
    return static_cast<int>(kw) - static_cast<int>(first);
}

void apply(Kw kw, std::string_view value, const ConfigSource &source,
           ODControl &ctl, ConfigHeld &held, CustomDrop &drop) {
    switch (kw) {
    case Kw::node:
        ctl.node = low16(config_number(value));
        break;
    case Kw::bbs_dir:
        config_copy(ctl.info_path, sizeof ctl.info_path, value);
        break;
    case Kw::door_dir:
        config_copy(ctl.door_dir, sizeof ctl.door_dir,
                    door_dir_value(value.substr(
                        0, std::min<std::size_t>(value.size(),
                                                 sizeof ctl.door_dir - 1))));
        held.door_dir = true;
        break;
    case Kw::log_file_name:
        config_copy(ctl.log_file_name, sizeof ctl.log_file_name, value);
        break;
    case Kw::disable_logging:
        ctl.disable_logging = true;
        break;
    case Kw::sunday_paging:
    case Kw::monday_paging:
    case Kw::tuesday_paging:
    case Kw::wednesday_paging:
    case Kw::thursday_paging:
    case Kw::friday_paging:
    case Kw::saturday_paging: {
        if (index_of(kw, Kw::sunday_paging) != source.weekday) break;
        // The end time follows where the start time stopped.
        ConfigTime start = config_time(value);
        ConfigTime end = config_time(value.substr(start.used));
        held.paging = true;
        held.paging_start = static_cast<int>(start.minutes_of_day());
        held.paging_end = static_cast<int>(end.minutes_of_day());
        break;
    }
    case Kw::maximum_door_time:
        ctl.max_time = low16(config_number(value));
        break;
    case Kw::sysop_name:
        config_copy(held.sysop_name, sizeof held.sysop_name, value);
        break;
    case Kw::system_name:
        config_copy(held.system_name, sizeof held.system_name, value);
        break;
    case Kw::swapping_disable:
        ctl.swapping_disable = true;
        break;
    case Kw::swapping_dir:
        config_copy(ctl.swapping_dir, sizeof ctl.swapping_dir, value);
        break;
    case Kw::swapping_no_ems:
        ctl.swapping_no_ems = true;
        break;
    case Kw::locked_bps: {
        std::uint32_t bps = config_number(value);
        ctl.forced_baud = bps == 1 ? 0 : static_cast<std::int32_t>(bps);
        break;
    }
    case Kw::serial_port:
        ctl.forced_port = low16(config_number(value));
        ctl.forced_port_set = true;
        break;
    case Kw::custom_file_name: {
        if (drop.open || ctl.force_local || !source.find_custom) break;
        std::string name(value), bytes;
        if (source.find_custom(name.c_str(), ctl.info_path, bytes))
            custom_drop_open(drop, bytes, ctl);
        break;
    }
    case Kw::custom_file_line:
        custom_drop_line(drop, value, ctl);
        break;
    case Kw::inactivity_timeout:
        held.inactivity = static_cast<int>(
            std::min<std::uint32_t>(config_number(value), INT_MAX));
        break;
    case Kw::page_duration:
        held.page_duration_given = true;
        held.page_duration = static_cast<std::uint8_t>(config_number(value));
        break;
    case Kw::chat_user_colour:
        ctl.chat_user_colour = colour(value);
        break;
    case Kw::chat_sysop_colour:
        ctl.chat_sysop_colour = colour(value);
        break;
    case Kw::file_list_title_colour:
    case Kw::file_list_name_colour:
    case Kw::file_list_size_colour:
    case Kw::file_list_description_colour:
    case Kw::file_list_offline_colour:
        ctl.file_list_colours[index_of(kw, Kw::file_list_title_colour)] =
            colour(value);
        break;
    case Kw::personality:
        config_copy(ctl.personality, sizeof ctl.personality, value);
        break;
    case Kw::no_fossil:
        ctl.no_fossil = true;
        break;
    case Kw::port_address:
        // No hexadecimal digit at all reads as 0: the kit's own choice.
        ctl.port_address = static_cast<std::uint16_t>(config_hex(value));
        break;
    case Kw::port_irq: {
        auto irq = static_cast<std::uint8_t>(config_number(value));
        if (irq >= 1 && irq <= 14) ctl.port_irq = irq;
        break;
    }
    case Kw::receive_buffer:
        ctl.receive_buffer = config_number(value);
        break;
    case Kw::transmit_buffer:
        ctl.transmit_buffer = config_number(value);
        break;
    case Kw::page_prompt_colour:
        ctl.page_prompt_colour = colour(value);
        break;
    case Kw::local_mode:
        ctl.force_local = true;
        break;
    case Kw::popup_title_colour:
    case Kw::popup_border_colour:
    case Kw::popup_text_colour:
    case Kw::popup_key_colour:
    case Kw::popup_highlight_colour:
    case Kw::popup_high_key_colour:
        ctl.popup_colours[index_of(kw, Kw::popup_title_colour)] = colour(value);
        break;
    case Kw::no_fifo:
        ctl.no_fifo = true;
        break;
    case Kw::fifo_trigger_size: {
        auto size = static_cast<std::uint8_t>(config_number(value));
        ctl.fifo_trigger =
            size == 1 || size == 4 || size == 8 || size == 14 ? size : 4;
        break;
    }
    case Kw::disable_dtr:
        config_copy(ctl.disable_dtr, sizeof ctl.disable_dtr, value);
        break;
    case Kw::no_dtr_disable:
        ctl.no_dtr_disable = true;
        break;
    case Kw::caller_charset:
        ctl.caller_charset = charset_named(value);
        break;
    }
}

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
    for (std::size_t j = 0; j < n; ++j) {
        char c = line[i + j];
        upper[j] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[n] = '\0';
    std::string_view keyword(upper, n);
    while (k < line.size() && config_blank(line[k]))
        ++k;
    std::string_view value = line.substr(k);
    while (!value.empty() && config_blank(value.back()))
        value.remove_suffix(1);

    for (std::size_t w = 0; w < std::size(keywords); ++w) {
        const char *word = w < renamable ? ctl.config_keywords[w] : "";
        if (!word[0]) {
            if (keywords[w].word.size() != keyword.size()) continue;
            word = keywords[w].word.data();
        }
        if (config_word_is(keyword, word)) {
            apply(keywords[w].kw, value, source, ctl, held, drop);
            break;
        }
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
    std::string text = config_text(bytes);
    // Pieces of at most 256 characters: the rest of a longer line is read
    // as a line of its own.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::size_t len = std::min(end - pos, piece_most);
        read_line(std::string_view(text).substr(pos, len), source, ctl, held,
                  drop);
        pos += len;
        if (pos == end && pos < text.size()) ++pos; // the line end
    }
}

void config_apply_names(const ConfigHeld &held, ODControl &ctl) {
    if (held.sysop_name[0])
        config_copy(ctl.sysop_name, sizeof ctl.sysop_name, held.sysop_name);
    if (held.system_name[0])
        config_copy(ctl.system_name, sizeof ctl.system_name, held.system_name);
}

void config_fill_words(ODControl &ctl) {
    static_assert(std::size(keywords) >= renamable);
    for (std::size_t w = 0; w < renamable; ++w)
        if (!ctl.config_keywords[w][0])
            config_copy(ctl.config_keywords[w], sizeof ctl.config_keywords[w],
                        keywords[w].word);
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
