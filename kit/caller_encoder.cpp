/*
 * Translates colour, clear and cursor requests into bytes for the display in use and gathers them
 * in out_ until take() empties it. attr_ outlives take(), since the terminal keeps its colour
 * between writes. sgr_for_attr() holds no state.
 */
#include "kit/caller_encoder.h"

#include <utility>

namespace {
// PC colour numbers in ANSI order (PC 1 is blue, ANSI 1 is red).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
} // namespace

std::string sgr_for_attr(std::uint8_t attr, SgrStyle style) {
    int fg = ansi_colour[attr & 7];
    int bg = ansi_colour[(attr >> 4) & 7];
    bool bright = attr & 0x08;
    bool blink = attr & 0x80;
    // The leading 0 drops bold and blink left by an earlier colour, so each sequence stands alone:
    // 0x1E gives 0;1;33;44 for the caller and 0;93;44 for the console.
    std::string s = "\x1b[0";
    if (style == SgrStyle::caller) {
        if (bright) s += ";1";
        if (blink) s += ";5";
        s += ";3" + std::to_string(fg);
    } else {
        if (blink) s += ";5";
        s += (bright ? ";9" : ";3") + std::to_string(fg);
    }
    s += ";4" + std::to_string(bg) + "m";
    return s;
}

void CallerEncoder::colour(std::uint8_t attr) {
    // An attr_ of -1 equals no byte, so the next colour is always sent unless the display is
    // plain.
    if (display_ == ODDisplay::plain || attr_ == attr) return;
    if (display_ == ODDisplay::ansi) {
        out_ += sgr_for_attr(attr, SgrStyle::caller);
    } else {
        // AVATAR: ^V^A sets the colour without blink; ^V^B adds blink.
        out_ += "\x16\x01";
        out_ += static_cast<char>(attr & 0x7F);
        if (attr & 0x80) out_ += "\x16\x02";
    }
    attr_ = attr;
}

void CallerEncoder::clear_screen() {
    if (display_ == ODDisplay::ansi) {
        out_ += "\x1b[2J\x1b[H";
    } else if (display_ == ODDisplay::avatar) {
        out_ += '\x0c';
        attr_ = -1; // an AVATAR clear resets the colour
    } else {
        out_ += '\x0c';
    }
}

void CallerEncoder::cursor(int row, int column) {
    if (display_ == ODDisplay::ansi) {
        out_ +=
            "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    } else if (display_ == ODDisplay::avatar) {
        out_ += "\x16\x08";
        // Row and column go as one raw byte each, so neither may exceed 255.
        out_ += static_cast<char>(row);
        out_ += static_cast<char>(column);
    }
}

std::string CallerEncoder::take() {
    return std::exchange(out_, {});
}
