// EXITINFO.BBS, the binary record of QuickBBS (903 bytes; the older 644-byte
// record is its first part) and RemoteAccess (2363 bytes). Pascal strings
// (a length byte, then the text), little-endian numbers.
#include "kit/dropfile/drop_formats.h"
#include "kit/dropfile/drop_lines.h"

#include <algorithm>

namespace {

// Reads and rewrites the binary EXITINFO.BBS by fixed byte offsets. The record's size alone picks
// the layout, and that check also guards the byte helpers, which do no bounds checks of their own.
// The reader gathers settings common to both layouts first, then those peculiar to one, and
// settles the display last. The rewriter patches two words in a copy, so the size and the other
// bytes stay as they were.
constexpr std::size_t quickbbs_old_size = 644;
constexpr std::size_t quickbbs_size = 903;
constexpr std::size_t remoteaccess_size = 2363;

// Offsets shared by both layouts.
constexpr std::size_t baud_at = 0;
// The length byte is at 241 and the text fills 242 to 276, so the next string starts at 277.
constexpr std::size_t name_at = 241;     // String[35]
constexpr std::size_t location_at = 277; // String[25]

// Offsets that differ between the layouts. The constants below fill it by position, so the order
// of members matters. attrib is a single byte, the others are 16-bit words.
struct Layout {
    std::size_t attrib, security, elapsed, screen_length, time_limit;
};
constexpr Layout quickbbs{360, 373, 387, 389, 435};
constexpr Layout remoteaccess{675, 691, 721, 723, 1293};

// Attribute bits (both layouts).
constexpr unsigned clear_screen_bit = 0x02;
constexpr unsigned more_prompt_bit = 0x04;
constexpr unsigned ansi_bit = 0x08;

// QuickBBS 2.90's tail.
constexpr std::size_t qbbs_screen_clear_at = 644;
constexpr std::size_t qbbs_ansi_capable_at = 701;
constexpr std::size_t qbbs_rip_at = 703;
// RemoteAccess.
constexpr std::size_t ra_handle_at = 507;  // String[35]
constexpr std::size_t ra_attrib2_at = 676; // bit 1: AVATAR
constexpr std::size_t ra_does_avt_at = 2275;
constexpr std::size_t ra_rip_mode_at = 2276;
constexpr unsigned avatar_bit = 0x02;
// RemoteAccess keeps 115200 as 11520 in its 16-bit field.
constexpr std::int32_t ra_short_115200 = 11520;

unsigned byte_at(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]);
}
// Low byte first: bytes 0x2C 0x01 give 300. The caller must make sure that at + 1 is inside the
// record.
unsigned word_at(std::string_view b, std::size_t at) {
    return byte_at(b, at) | byte_at(b, at + 1) << 8;
}
int smallint_at(std::string_view b, std::size_t at) {
    return static_cast<std::int16_t>(word_at(b, at));
}
void put_word(std::string &b, std::size_t at, int v) {
    auto u = static_cast<std::uint16_t>(v);
    b[at] = static_cast<char>(u & 0xff);
    b[at + 1] = static_cast<char>(u >> 8);
}

// A Pascal String[max]; nullopt when its length byte says more than max.
std::optional<std::string> pascal_at(std::string_view b, std::size_t at,
                                     std::size_t max) {
    // The length byte is checked against max before the text is cut out, so a corrupt length
    // cannot pull in the fields that follow.
    std::size_t n = byte_at(b, at);
    if (n > max) return std::nullopt;
    return std::string(trim_blanks(b.substr(at + 1, n)));
}

const Layout &layout_of(ExitinfoLayout l) {
    return l == ExitinfoLayout::remoteaccess ? remoteaccess : quickbbs;
}

} // namespace

std::optional<ExitinfoLayout> exitinfo_layout(std::size_t size) {
    // Both sizes share one set of offsets; read_exitinfo looks at the size again before it touches
    // the tail.
    if (size == quickbbs_size || size == quickbbs_old_size)
        return ExitinfoLayout::quickbbs;
    if (size == remoteaccess_size) return ExitinfoLayout::remoteaccess;
    return std::nullopt;
}

std::optional<DropInfo> read_exitinfo(std::string_view bytes) {
    auto kind = exitinfo_layout(bytes.size());
    if (!kind) return std::nullopt;
    const Layout &at = layout_of(*kind);
    auto name = pascal_at(bytes, name_at, 35);
    auto location = pascal_at(bytes, location_at, 25);
    // A name holding a NUL byte refuses the whole record, as does an overlong name or location.
    if (!name || name->empty() || !location ||
        name->find('\0') != std::string::npos)
        return std::nullopt;

    DropInfo info;
    info.name = *name;
    info.location = *location;
    info.baud = static_cast<std::int32_t>(word_at(bytes, baud_at));
    if (info.baud == ra_short_115200) info.baud = 115200;
    // Read unsigned: a Word of 65535 is "unlimited", not minus one.
    info.security = std::min<int>(word_at(bytes, at.security), INT16_MAX);
    info.minutes_left = minutes_setting(word_at(bytes, at.time_limit));
    info.screen_length =
        std::clamp(smallint_at(bytes, at.screen_length), 0, 255);
    unsigned attrib = byte_at(bytes, at.attrib);
    bool clear = attrib & clear_screen_bit;
    bool ansi = attrib & ansi_bit;
    info.page_pausing = (attrib & more_prompt_bit) != 0;
    if (*kind == ExitinfoLayout::remoteaccess) {
        // Unlike the name, a malformed handle just leaves the alias unset.
        if (auto h = pascal_at(bytes, ra_handle_at, 35); h && !h->empty())
            info.alias = *h;
        if ((byte_at(bytes, ra_attrib2_at) & avatar_bit) ||
            byte_at(bytes, ra_does_avt_at))
            info.display = ODDisplay::avatar;
        // The tail starts at offset 644, one past the end of the older record, so these bytes may
        // be read from the 903-byte one alone.
        info.rip = byte_at(bytes, ra_rip_mode_at) != 0;
    } else if (bytes.size() == quickbbs_size) {
        clear = clear || byte_at(bytes, qbbs_screen_clear_at);
        ansi = ansi || byte_at(bytes, qbbs_ansi_capable_at);
        info.rip = byte_at(bytes, qbbs_rip_at) != 0;
    }
    info.screen_clearing = clear;
    // Runs last so that AVATAR, once chosen, is not lowered to ANSI; RIP without the ANSI bit
    // still gives ANSI.
    if (info.display == ODDisplay::plain && (ansi || info.rip))
        info.display = ODDisplay::ansi;
    return info;
}

std::string rewrite_exitinfo(std::string_view original, DoorTime used) {
    std::string out(original);
    auto kind = exitinfo_layout(original.size());
    if (!kind) return out;
    const Layout &at = layout_of(*kind);
    long limit = word_at(original, at.time_limit);
    // Clamped to what an unsigned word holds: 60 less 15 gives 45, and 10 less 15 gives 0, not a
    // wrapped 65531.
    put_word(out, at.time_limit,
             static_cast<int>(
                 std::clamp(limit - used.minutes_used, 0L, long{UINT16_MAX})));
    long elapsed = smallint_at(original, at.elapsed);
    // Elapsed is signed, so it stops at 32767. Extra time from the sysop can lower it to 0 but no
    // further: 20 with -30 used gives 0. A figure already negative, say -5, is its own floor.
    put_word(
        out, at.elapsed,
        static_cast<int>(std::clamp(elapsed + used.minutes_used,
                                    std::min(elapsed, 0L), long{INT16_MAX})));
    return out;
}
