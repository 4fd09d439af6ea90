/*
 * Turns constraints into heights and then into stacked areas. vertical_layout adds up the rows
 * asked for and calls shrink when they exceed the area, grow otherwise; each returns one height
 * per constraint, in the given order, and the heights add up to the area's height. The choice
 * between the two is also what keeps the subtraction in grow from wrapping.
 */
#include "tui/layout.hpp"

#include <algorithm>
#include <cstddef>

namespace vurn {

namespace {

using Heights = std::vector<unsigned>;

// The area is short: hand out what there is, Exact constraints first.
Heights shrink(unsigned total, std::span<const Constraint> constraints) {
    Heights heights(constraints.size(), 0);
    for (ConstraintKind kind : {ConstraintKind::Exact, ConstraintKind::Min}) {
        for (std::size_t i = 0; i < constraints.size(); ++i) {
            if (constraints[i].kind != kind) continue;
            // With 5 rows for Exact 3, Min 4 and Exact 1, the Exact ones take 3 and 1 and the Min
            // one gets the last row.
            heights[i] = std::min<unsigned>(constraints[i].rows, total);
            total -= heights[i];
        }
    }
    return heights;
}

// The area is tall enough: everyone gets its rows, the Min ones the rest.
Heights grow(unsigned total, std::span<const Constraint> constraints) {
    Heights heights;
    unsigned mins = 0;
    for (const Constraint& c : constraints) {
        heights.push_back(c.rows);
        total -= c.rows;
        if (c.kind == ConstraintKind::Min) ++mins;
    }
    if (mins == 0) {
        // Needs at least one constraint, which the early return in vertical_layout ensures.
        heights.back() += total;
        return heights;
    }
    // With 10 rows for Min 1, Exact 2 and Min 2, 5 are left: each Min gets 2 and the first one
    // more, giving 4, 2 and 4.
    const unsigned share = total / mins;
    unsigned extra = total % mins;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (constraints[i].kind != ConstraintKind::Min) continue;
        heights[i] += share;
        if (extra > 0) {
            ++heights[i];
            --extra;
        }
    }
    return heights;
}

}  // namespace

std::vector<Rect> vertical_layout(Rect area, std::span<const Constraint> constraints) {
    if (constraints.empty()) return {};
    unsigned wanted = 0;
    for (const Constraint& c : constraints) wanted += c.rows;
    const Heights heights =
        wanted > area.height ? shrink(area.height, constraints) : grow(area.height, constraints);

    std::vector<Rect> areas;
    areas.reserve(heights.size());
    unsigned y = area.y;
    for (unsigned h : heights) {
        areas.push_back(
            {area.x, static_cast<std::uint16_t>(y), area.width, static_cast<std::uint16_t>(h)});
        y += h;
    }
    return areas;
}

}  // namespace vurn
