// Colours and attributes of one screen cell, named after the terminal's
// 16-colour palette. Pure values: nothing here knows how a terminal is told
// to show them.
#pragma once

#include <cstdint>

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

}  // namespace vurn
