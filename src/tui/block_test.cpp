/*
 * Checks draw_block by comparing the whole buffer with pictures of the expected rows. A dotted
 * background shows which cells the frame left untouched, and a second picture does the same for
 * styles. The cases cover an ordinary frame, titles that need cutting, and areas that are tiny,
 * empty or larger than the buffer.
 */
#include "tui/block.hpp"

#include <gtest/gtest.h>

#include "tui/test_view.hpp"

namespace vurn {
namespace {

const Style red{Color::Red, Color::Default, false};

Buffer dotted(std::uint16_t width, std::uint16_t height) {
    Buffer buf(width, height);
    for (std::uint16_t y = 0; y < height; ++y) {
        set_string(buf, 0, y, std::string(width, '.'), Style{}, width);
    }
    return buf;
}

TEST(Block, DrawsFrameAndTitleAndReturnsTheInside) {
    Buffer buf = dotted(12, 5);
    // With every cell red beforehand, the cells that draw_block writes stand out as dots in the
    // style picture, since it draws in the default style.
    set_style(buf, buf.area(), red);
    const Rect inner = draw_block(buf, Rect{1, 1, 10, 4}, " step ");
    EXPECT_EQ(inner, (Rect{2, 2, 8, 2}));
    const Rows text{
        "............", ".┌ step ──┐.", ".│........│.", ".│........│.", ".└────────┘.",
    };
    // Borders and title in the default colours; the inside keeps its own.
    const Rows style{
        "rrrrrrrrrrrr", "r..........r", "r.rrrrrrrr.r", "r.rrrrrrrr.r", "r..........r",
    };
    EXPECT_EQ(rows(buf), text);
    EXPECT_EQ(styles(buf, {{red, 'r'}}), style);
}

// A width of 8 leaves six columns for the title. In "abc漢字" the first five are filled and the
// second wide character has one column left, so it becomes a space; that space counts as used and
// no dash follows. The escape character becomes one "?", making five columns and one dash.
TEST(Block, TitleIsCutBeforeTheTopRightCorner) {
    struct Case {
        std::string title;
        std::string top;
    };
    // clang-format off
    const Case cases[] = {
        {"", "┌──────┐"},
        {"abcdef", "┌abcdef┐"},
        {"abcdefgh", "┌abcdef┐"},
        {" 漢字漢字 ", "┌ 漢字 ┐"},
        {"ab漢字", "┌ab漢字┐"},
        {"abc漢字", "┌abc漢 ┐"},  // the cut falls inside a wide character
        {"\x1b[1mx", "┌?[1mx─┐"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Buffer buf(8, 3);
        draw_block(buf, buf.area(), c.title);
        EXPECT_EQ(rows(buf), (Rows{c.top, "│      │", "└──────┘"}));
    }
}

// The area starts at column 1, row 0 of a 4x3 buffer, so the inside starts at (2, 1) even when it
// is empty. In the 9x9 case the drawing is clipped but the returned inside stays 7x7, because
// draw_block does not clip it to the buffer.
TEST(Block, DegenerateSizesDrawWhatFits) {
    struct Case {
        std::uint16_t width;
        std::uint16_t height;
        Rows expected;
        Rect inner;
    };
    const Case cases[] = {
        {0, 0, {"....", "....", "...."}, {2, 1, 0, 0}},
        {0, 3, {"....", "....", "...."}, {2, 1, 0, 1}},
        {3, 0, {"....", "....", "...."}, {2, 1, 1, 0}},
        {1, 1, {".┌..", "....", "...."}, {2, 1, 0, 0}},
        {1, 3, {".┌..", ".│..", ".└.."}, {2, 1, 0, 1}},
        {2, 1, {".┌┐.", "....", "...."}, {2, 1, 0, 0}},
        {2, 2, {".┌┐.", ".└┘.", "...."}, {2, 1, 0, 0}},
        {3, 1, {".┌t┐", "....", "...."}, {2, 1, 1, 0}},
        {3, 2, {".┌t┐", ".└─┘", "...."}, {2, 1, 1, 0}},
        {3, 3, {".┌t┐", ".│.│", ".└─┘"}, {2, 1, 1, 1}},
        {9, 9, {".┌ti", ".│..", ".│.."}, {2, 1, 7, 7}},  // larger than the buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Buffer buf = dotted(4, 3);
        const Rect inner = draw_block(buf, Rect{1, 0, c.width, c.height}, "title");
        EXPECT_EQ(rows(buf), c.expected);
        EXPECT_EQ(inner, c.inner);
    }
}

}  // namespace
}  // namespace vurn
