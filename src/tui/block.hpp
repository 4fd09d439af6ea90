// A bordered block: the plain single-line frame around an area, with a title
// in its top border. Draws only the border and title, in the default style;
// the inside is left for the caller.
#pragma once

#include <string_view>

#include "tui/buffer.hpp"
#include "tui/rect.hpp"

namespace vurn {

// Draws the frame on the edges of `area` and the title left-aligned right
// after the top-left corner, cut before the top-right one. An area under
// 2 columns or rows gets the edges that fit. Returns the inside: the area
// less one cell on every side, never below 0 wide or high.
Rect draw_block(Buffer& buf, Rect area, std::string_view title);

}  // namespace vurn
