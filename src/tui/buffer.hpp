// The off-screen grid of cells the whole screen is drawn into, and the text
// writer that fills it. Knows no terminal, and never lets a control character
// into a cell, so no drawn text can reach the terminal as a control sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/rect.hpp"
#include "platform/cell.hpp"

namespace vurn {

// A width x height grid of cells, row by row. Guards only its size; the
// drawing functions below keep wide characters whole.
class Buffer {
  public:
    Buffer() = default;
    Buffer(std::uint16_t width, std::uint16_t height);

    // Changes the size; every cell becomes blank.
    void resize(std::uint16_t width, std::uint16_t height);
    // Makes every cell blank: a space in the default style.
    void clear();

    std::uint16_t width() const { return width_; }
    std::uint16_t height() const { return height_; }
    Rect area() const { return {0, 0, width_, height_}; }

    // x < width() and y < height().
    const Cell& cell(std::uint16_t x, std::uint16_t y) const;
    Cell& cell(std::uint16_t x, std::uint16_t y);

    // Every cell, row by row.
    const std::vector<Cell>& cells() const { return cells_; }

    bool operator==(const Buffer&) const = default;

  private:
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    std::vector<Cell> cells_;
};

// Where the next piece of text on one row goes. Pieces written through the
// same run continue each other: a combining mark at the start of a piece
// joins the last character of the piece before.
struct TextRun {
    std::uint16_t x = 0;  // next column to fill
    std::uint16_t y = 0;
    std::uint16_t end = 0;              // first column not to fill
    std::optional<std::uint16_t> last;  // column of the last character drawn
};

// A run on row y from column x, at most max_columns wide and never past the
// buffer's right edge.
TextRun text_run(const Buffer& buf, std::uint16_t x, std::uint16_t y, std::uint16_t max_columns);

// Draws UTF-8 text (decoded lossily) into the run and advances it. Control
// characters become "?"; a double-width character that would cross the
// run's end becomes a space and fills the run; zero-width characters with
// no character before them are dropped. Returns the columns filled.
std::uint16_t put_text(Buffer& buf, TextRun& run, std::string_view utf8, Style style);

// put_text for text already decoded into scalar values.
std::uint16_t put_chars(Buffer& buf, TextRun& run, std::u32string_view chars, Style style);

// put_text on a fresh run: draws at (x, y), at most max_columns wide.
std::uint16_t set_string(Buffer& buf, std::uint16_t x, std::uint16_t y, std::string_view utf8,
                         Style style, std::uint16_t max_columns);

// Gives every cell of the area (clipped to the buffer) the style.
void set_style(Buffer& buf, Rect area, Style style);

}  // namespace vurn
