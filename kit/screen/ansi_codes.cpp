#include "kit/screen/ansi_codes.h"

namespace {
// PC colour numbers in ANSI order (PC 1 is blue, ANSI 1 is red).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int fg_of(int attr) {
    return ansi_colour[attr & 7];
}
int bg_of(int attr) {
    return ansi_colour[(attr >> 4) & 7];
}
bool bright(int attr) {
    return (attr & 0x08) != 0;
}
bool blink(int attr) {
    return (attr & 0x80) != 0;
}
} // namespace

std::string sgr_for_attr(std::uint8_t attr, SgrStyle style) {
    std::string s = "\x1b[0";
    if (style == SgrStyle::caller) {
        if (bright(attr)) s += ";1";
        if (blink(attr)) s += ";5";
        s += ";3" + std::to_string(fg_of(attr));
    } else {
        if (blink(attr)) s += ";5";
        s += (bright(attr) ? ";9" : ";3") + std::to_string(fg_of(attr));
    }
    s += ";4" + std::to_string(bg_of(attr)) + "m";
    return s;
}

std::string sgr_change(int from, std::uint8_t to) {
    if (from == to) return {};
    // After a reset the terminal shows its own colours, which are grey on
    // black on a BBS terminal but black on white on many others: both
    // colours are named, so every terminal shows the door's.
    std::string reset = "0";
    if (bright(to)) reset += ";1";
    if (blink(to)) reset += ";5";
    reset += ";3" + std::to_string(fg_of(to));
    reset += ";4" + std::to_string(bg_of(to));
    std::string best = reset;
    if (from >= 0 && !(bright(from) && !bright(to)) &&
        !(blink(from) && !blink(to))) {
        std::string step;
        auto add = [&step](const std::string &p) {
            if (!step.empty()) step += ';';
            step += p;
        };
        if (bright(to) && !bright(from)) add("1");
        if (blink(to) && !blink(from)) add("5");
        if (fg_of(to) != fg_of(from)) add("3" + std::to_string(fg_of(to)));
        if (bg_of(to) != bg_of(from)) add("4" + std::to_string(bg_of(to)));
        if (step.size() <= best.size()) best = step;
    }
    return "\x1b[" + best + "m";
}

std::string ansi_cursor(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string ansi_cursor_short(int row, int column) {
    if (column != 1) return ansi_cursor(row, column);
    if (row == 1) return "\x1b[H";
    return "\x1b[" + std::to_string(row) + "H";
}

std::string ansi_move(char final, int n) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    s += final;
    return s;
}
