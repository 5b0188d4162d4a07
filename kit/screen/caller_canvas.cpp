/*
 * Records each drawn cell and the order in which colours first came, then derives the painting
 * passes from that record. Further drawing can change what pass_of() returns, so passes are taken
 * once drawing has ended.
 */
#include "kit/screen/caller_canvas.h"

void CallerCanvas::start(int rows) {
    open_ = true;
    rows_ = rows;
    slots_.assign(static_cast<std::size_t>(rows * columns), Slot{});
    colours_.clear();
}

void CallerCanvas::put(int row, int column, std::uint8_t ch,
                       std::uint8_t attr) {
    at(row, column) = Slot{ch, attr, true};
    bool text = ch != ' ';
    for (Colour &c : colours_)
        if (c.attr == attr) {
            // Stays set when the text is later overwritten, so a pass may find no cells.
            c.text = c.text || text;
            return;
        }
    colours_.push_back(Colour{attr, text});
}

std::uint8_t CallerCanvas::pass_of(const Slot &slot) const {
    if (slot.ch != ' ') return slot.attr;
    std::uint8_t other = slot.attr;
    bool found = false;
    for (const Colour &c : colours_) {
        if (!c.text) continue;
        // Its own colour wins over an earlier match: after text in 0x1F then 0x1E, a blank in 0x1E
        // stays, one in 0x17 joins 0x1F.
        if (c.attr == slot.attr) return slot.attr;
        if (!found && (c.attr & 0xF0) == (slot.attr & 0xF0)) {
            other = c.attr;
            found = true;
        }
    }
    return other;
}

std::vector<std::uint8_t> CallerCanvas::passes() const {
    std::vector<std::uint8_t> order;
    for (const Colour &c : colours_)
        if (c.text) order.push_back(c.attr);
    // Skipping blanks that join a text colour puts each drawn cell in exactly one pass.
    for (const Colour &c : colours_)
        if (!c.text && pass_of(Slot{' ', c.attr, true}) == c.attr)
            order.push_back(c.attr);
    return order;
}
