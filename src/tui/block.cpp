/*
 * Draws the frame through set_string, which clips it to the buffer, so the code here never asks
 * how large the buffer is. draw_block works out the inside first, then draws the corners, the
 * title, the rest of the top edge, the sides and the bottom edge, skipping whatever the area has
 * no room for. Positions are held as unsigned because an area's far edge may not fit in 16 bits.
 */
#include "tui/block.hpp"

namespace vurn {

namespace {

constexpr unsigned max_coord = 0xFFFF;

// The largest result, 65535, lies outside even the widest buffer, so text placed there draws
// nothing.
std::uint16_t saturate(unsigned v) {
    return static_cast<std::uint16_t>(v > max_coord ? max_coord : v);
}

void put(Buffer& buf, unsigned x, unsigned y, std::string_view symbol) {
    // Narrowing a larger value would wrap it, and column 65536 would be drawn at column 0.
    if (x > max_coord || y > max_coord) return;
    set_string(buf, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), symbol, Style{},
               1);
}

// A top or bottom edge between the corners, from column `from` on.
void horizontal_edge(Buffer& buf, unsigned from, unsigned to, unsigned y) {
    for (unsigned x = from; x < to; ++x) put(buf, x, y, "─");
}

}  // namespace

Rect draw_block(Buffer& buf, Rect area, std::string_view title) {
    const auto inner = [](std::uint16_t size) {
        return static_cast<std::uint16_t>(size > 2 ? size - 2 : 0);
    };
    const Rect inside{saturate(area.x + 1u), saturate(area.y + 1u), inner(area.width),
                      inner(area.height)};
    // Must come before the edges are computed: a zero size at position 0 makes right or bottom
    // wrap to a huge value that the loops would run towards.
    if (area.width == 0 || area.height == 0) return inside;

    const unsigned left = area.x;
    const unsigned right = area.x + area.width - 1u;
    const unsigned top = area.y;
    const unsigned bottom = area.y + area.height - 1u;
    const bool has_right = area.width >= 2;
    const bool has_bottom = area.height >= 2;

    put(buf, left, top, "┌");
    if (has_right) put(buf, right, top, "┐");
    if (area.width > 2) {
        const std::uint16_t inner_width = static_cast<std::uint16_t>(area.width - 2);
        const unsigned used =
            set_string(buf, saturate(left + 1), area.y, title, Style{}, inner_width);
        // Starts after the columns the title really filled: in a width of 10, " step " takes 6 of
        // the 8 inner columns and leaves two dashes.
        horizontal_edge(buf, left + 1 + used, right, top);
    }
    for (unsigned y = top + 1; y < bottom; ++y) {
        put(buf, left, y, "│");
        if (has_right) put(buf, right, y, "│");
    }
    if (has_bottom) {
        put(buf, left, bottom, "└");
        if (has_right) put(buf, right, bottom, "┘");
        horizontal_edge(buf, left + 1, right, bottom);
    }

    return inside;
}

}  // namespace vurn
