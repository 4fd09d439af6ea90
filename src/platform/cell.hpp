// What one terminal cell shows: a character with the marks that combine
// with it, its colours from the terminal's 16-colour palette, and bold.
// Pure values, shared by the screen toolkit that fills cells and the
// terminal backend that shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vurn {


// Default is the terminal's own colour; the others are palette indices 0..15.
enum class Color : std::int8_t {
    Default = -1,
    Black = 0,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    White,
    DarkGrey,
    BrightRed,
    BrightGreen,
    BrightYellow,
    BrightBlue,
    BrightMagenta,
    BrightCyan,
    BrightWhite,
};

struct Style {
    Color fg = Color::Default;
    Color bg = Color::Default;
    bool bold = false;

    bool operator==(const Style&) const = default;
};


// `symbol` is the UTF-8 of one character plus the zero-width characters that
// follow it. A double-width character sits in its own cell and marks the
// cell to its right as a continuation, whose symbol is empty and which a
// backend must not draw on its own.
struct Cell {
    std::string symbol = " ";
    Style style;
    bool continuation = false;

    bool operator==(const Cell&) const = default;
};

// Zero-width characters kept on one cell; further ones are dropped. The
// terminal backend can hand a cell over with at most this many.
inline constexpr std::size_t max_marks_per_cell = 4;

}  // namespace vurn
