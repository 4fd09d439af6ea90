// Lines of styled pieces drawn into an area, one line per row, with a
// vertical and a horizontal offset. Never wraps: whatever passes the area's
// right edge is cut off, and nothing outside the area is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tui/buffer.hpp"
#include "tui/rect.hpp"
#include "platform/cell.hpp"

namespace vurn {

struct Span {
    std::string text;
    Style style;

    bool operator==(const Span&) const = default;
};

using Line = std::vector<Span>;

// Draws one line at (x, y), at most max_columns wide, leaving out its first
// h_offset characters (Unicode scalar values, not columns). Returns the
// columns filled.
std::uint16_t draw_line(Buffer& buf, std::uint16_t x, std::uint16_t y, const Line& line,
                        std::uint16_t max_columns, std::size_t h_offset = 0);

// Draws lines[v_offset], lines[v_offset + 1], ... on the rows of the area,
// each shifted by h_offset characters as in draw_line. A caller holding only
// the visible lines leaves both offsets at 0 or passes just h_offset.
void draw_paragraph(Buffer& buf, Rect area, std::span<const Line> lines, std::size_t v_offset = 0,
                    std::size_t h_offset = 0);

}  // namespace vurn
