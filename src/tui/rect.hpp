// A rectangle of screen cells, in the unsigned 16-bit units of terminal sizes.
// Only a value: clipping against a buffer is the drawing functions' business.
#pragma once

#include <cstdint>

namespace vurn {

struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    bool operator==(const Rect&) const = default;
};

}  // namespace vurn
