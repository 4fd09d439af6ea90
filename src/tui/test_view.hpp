// Text views of a Buffer for tests: the cell symbols row by row, and one
// letter per cell for the styles. For test programs only; the program itself
// never turns a Buffer back into text.
#pragma once

#include <string>
#include <vector>

#include "tui/buffer.hpp"

namespace vurn {

using Rows = std::vector<std::string>;

// Each row as the concatenated symbols of its cells; a double-width
// character shows once, its continuation cell adds nothing.
inline Rows rows(const Buffer& buf) {
    Rows out(buf.height());
    for (std::uint16_t y = 0; y < buf.height(); ++y) {
        for (std::uint16_t x = 0; x < buf.width(); ++x) {
            const Cell& cell = buf.cell(x, y);
            if (!cell.continuation) out[y] += cell.symbol;
        }
    }
    return out;
}

struct StyleLetter {
    Style style;
    char letter;
};
using StyleLegend = std::vector<StyleLetter>;

// Each row as one letter per cell (continuation cells included): the letter
// the legend gives the cell's style, else '.' for the default style and '?'
// for any other.
inline Rows styles(const Buffer& buf, const StyleLegend& legend) {
    Rows out(buf.height(), std::string(buf.width(), '.'));
    for (std::uint16_t y = 0; y < buf.height(); ++y) {
        for (std::uint16_t x = 0; x < buf.width(); ++x) {
            const Style& style = buf.cell(x, y).style;
            char letter = style == Style{} ? '.' : '?';
            for (const StyleLetter& entry : legend) {
                if (entry.style == style) {
                    letter = entry.letter;
                    break;
                }
            }
            out[y][x] = letter;
        }
    }
    return out;
}

}  // namespace vurn
