// Colour descriptions of the configuration file ("bright white on blue"),
// read with the host's colour words; a word is looked at up to its 39th
// character.
#include "kit/config/colour_config.h"

#include "kit/base/colour_words.h"
#include "kit/base/word_table.h"

namespace {

constexpr std::size_t word_kept = 39;

} // namespace

std::uint8_t od_color_config(const char *description) {
    return colour_from_words(description,
                             {&od_control.config_colour_words, word_kept});
}

void colour_fill_words(ODControl &ctl) {
    word_fill(colour_words, ctl.config_colour_words);
}
