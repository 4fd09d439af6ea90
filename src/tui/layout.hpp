// Splits an area into stacked rows of areas by height constraints. Pure
// arithmetic on rectangles: it draws nothing and never yields areas whose
// heights fail to add up to the area's height.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tui/rect.hpp"

namespace vurn {

enum class ConstraintKind : std::uint8_t { Exact, Min };

struct Constraint {
    ConstraintKind kind = ConstraintKind::Exact;
    std::uint16_t rows = 0;

    bool operator==(const Constraint&) const = default;
};

constexpr Constraint exactly(std::uint16_t rows) { return {ConstraintKind::Exact, rows}; }
constexpr Constraint at_least(std::uint16_t rows) { return {ConstraintKind::Min, rows}; }

// One area per constraint, top to bottom, each the full width of `area`.
// When the area is tall enough, every constraint gets its rows and the Min
// ones share what is left evenly, the earlier ones taking one more row each
// while the split is uneven; with no Min constraint the last area takes it.
// When it is too short, the Exact constraints are served first, in order,
// then the Min ones, in order, each with as many of its rows as remain.
std::vector<Rect> vertical_layout(Rect area, std::span<const Constraint> constraints);

}  // namespace vurn
