/*
 * Runs tables of cases through vertical_layout, which divides the height of a Rect among a list of
 * constraints. Each result is checked in two ways: heights_of reduces the areas to their heights
 * for comparison with the expected list, and expect_stacked checks that their positions and widths
 * fit the area. An empty constraint list has its own test, as no stack of areas can be checked
 * there.
 */
#include "tui/layout.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vurn {
namespace {

using Heights = std::vector<unsigned>;

Heights heights_of(const std::vector<Rect>& areas) {
    Heights out;
    for (const Rect& r : areas) out.push_back(r.height);
    return out;
}

// The areas stack without gaps from the top of `area` and span its width.
void expect_stacked(Rect area, const std::vector<Rect>& areas) {
    // Wider than the 16-bit fields of Rect, so a sum past 65535 shows as a mismatch and does not
    // wrap.
    unsigned y = area.y;
    for (const Rect& r : areas) {
        EXPECT_EQ(r.x, area.x);
        EXPECT_EQ(r.width, area.width);
        EXPECT_EQ(r.y, y);
        y += r.height;
    }
    // The heights must use up the whole area, also when it is too short for the constraints: a
    // height of 2 split as 2, 0, 0 still ends at the bottom edge.
    EXPECT_EQ(y, unsigned{area.y} + area.height);
}

TEST(VerticalLayout, ScreenSplitAcrossHeights) {
    // The middle area gets rows only once both fixed ones are full: height 4 gives 3, 0, 1. From 5
    // on it takes the height less 4, so 60000 leaves it 59996.
    const std::array screen{exactly(3), at_least(1), exactly(1)};
    struct Case {
        std::uint16_t height;
        Heights expected;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},  {1, {1, 0, 0}},     {2, {2, 0, 0}},         {3, {3, 0, 0}}, {4, {3, 0, 1}},
        {5, {3, 1, 1}},  {6, {3, 2, 1}},     {7, {3, 3, 1}},         {8, {3, 4, 1}}, {9, {3, 5, 1}},
        {10, {3, 6, 1}}, {200, {3, 196, 1}}, {60000, {3, 59996, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // The corner is away from 0, 0 so that areas placed without regard to it are noticed.
        const Rect area{2, 5, 80, c.height};
        const std::vector<Rect> areas = vertical_layout(area, screen);
        EXPECT_EQ(heights_of(areas), c.expected);
        expect_stacked(area, areas);
    }
}

TEST(VerticalLayout, SharesAndShrinks) {
    struct Case {
        std::vector<Constraint> constraints;
        std::uint16_t height;
        Heights expected;
    };
    // What is shared is the surplus over the minimums, not the total: 5 and 1 at height 8 leave 2
    // rows, one for each, hence 6 and 2. An odd row goes to the earlier area.
    const Case cases[] = {
        // Min constraints share the rest evenly, earlier ones first.
        {{at_least(1), exactly(2), at_least(1)}, 10, {4, 2, 4}},
        {{at_least(1), exactly(2), at_least(1)}, 11, {5, 2, 4}},
        {{at_least(0), at_least(0), at_least(0)}, 2, {1, 1, 0}},
        {{at_least(5), at_least(1)}, 8, {6, 2}},
        // Without a Min constraint the last area takes the rest.
        {{exactly(2), exactly(3)}, 10, {2, 8}},
        {{exactly(2), exactly(3)}, 5, {2, 3}},
        // Too short: Exact ones first, in order, then Min ones, in order.
        {{exactly(2), exactly(3)}, 4, {2, 2}},
        {{at_least(2), exactly(3)}, 4, {1, 3}},
        {{at_least(2), exactly(3), at_least(2)}, 6, {2, 3, 1}},
        {{at_least(2), exactly(3), at_least(2)}, 0, {0, 0, 0}},
        {{exactly(65535), exactly(65535)}, 65535, {65535, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "height " << c.height << ", " << c.constraints.size() << " constraints");
        const Rect area{0, 0, 10, c.height};
        const std::vector<Rect> areas = vertical_layout(area, c.constraints);
        EXPECT_EQ(heights_of(areas), c.expected);
        expect_stacked(area, areas);
    }
}

TEST(VerticalLayout, NoConstraintsGiveNoAreas) {
    EXPECT_TRUE(vertical_layout(Rect{0, 0, 10, 10}, {}).empty());
}

}  // namespace
}  // namespace vurn
