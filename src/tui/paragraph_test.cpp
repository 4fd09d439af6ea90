/*
 * Draws lines into small buffers and compares them with expected rows of text. dotted fills a
 * buffer with dots first, so every cell that a draw leaves alone can be told from one it wrote.
 * The paragraph tests look at offsets and at the limits of area and buffer; the draw_line table
 * adds the styles and the returned column count.
 */
#include "tui/paragraph.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tui/test_view.hpp"

namespace vurn {
namespace {

const Style match{Color::Black, Color::Yellow, true};
const Style grey{Color::DarkGrey, Color::Default, false};
// Only drawn cells can show a letter here; the dots of the background have the default style and
// appear as '.' in the style rows too.
const StyleLegend legend{{match, 'H'}, {grey, 'g'}};

Buffer dotted(std::uint16_t width, std::uint16_t height) {
    Buffer buf(width, height);
    for (std::uint16_t y = 0; y < height; ++y) {
        set_string(buf, 0, y, std::string(width, '.'), Style{}, width);
    }
    return buf;
}

Line plain(std::string text) { return {Span{std::move(text), Style{}}}; }

TEST(Paragraph, DrawsLinesFromTheVerticalOffsetInsideTheArea) {
    const std::vector<Line> lines{plain("zero"), plain("one"), plain("two, long"), plain("three")};
    struct Case {
        std::size_t v_offset;
        Rows expected;
    };
    // The area leaves a border one cell wide, which must keep its dots. Rows without a line are
    // not cleared either, as with offset 3, where one line is left for three rows. Offsets 4 and
    // 99 lie at and beyond the end.
    const Case cases[] = {
        {0, {"......", ".zero.", ".one..", ".two,.", "......"}},
        {1, {"......", ".one..", ".two,.", ".thre.", "......"}},
        {3, {"......", ".thre.", "......", "......", "......"}},
        {4, {"......", "......", "......", "......", "......"}},
        {99, {"......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v_offset);
        Buffer buf = dotted(6, 5);
        draw_paragraph(buf, Rect{1, 1, 4, 3}, lines, c.v_offset, 0);
        EXPECT_EQ(rows(buf), c.expected);
    }
}

TEST(Paragraph, HorizontalOffsetAppliesToEveryLine) {
    const std::vector<Line> lines{plain("abcdef"), plain("x"), plain("漢字漢字")};
    Buffer buf = dotted(4, 4);
    draw_paragraph(buf, Rect{0, 0, 4, 4}, lines, 0, 2);
    // "x" is shorter than the offset, so its row stays untouched. The wide characters lose two
    // characters, which is four columns, and the two that remain fill the row.
    EXPECT_EQ(rows(buf), (Rows{"cdef", "....", "漢字", "...."}));
}

TEST(Paragraph, AreaBelowTheBufferIsCut) {
    const std::vector<Line> lines{plain("a"), plain("b"), plain("c")};
    Buffer buf = dotted(2, 2);
    draw_paragraph(buf, Rect{0, 1, 2, 10}, lines);
    // The area asks for rows 1 to 10, but the buffer ends after row 1, so only the first line is
    // drawn.
    EXPECT_EQ(rows(buf), (Rows{"..", "a."}));
    // Rows past the last 16-bit row must not wrap around to the top.
    draw_paragraph(buf, Rect{0, 65535, 2, 3}, lines);
    EXPECT_EQ(rows(buf), (Rows{"..", "a."}));
}

TEST(DrawLine, SkipsCharactersAndCutsAtTheEdge) {
    struct Case {
        Line line;
        std::size_t h_offset;
        std::uint16_t max_columns;
        std::string row;
        std::string style_row;
        std::uint16_t used;
    };
    // A combining mark at the start of a span joins the cell before it and takes that cell's
    // style. If its base was cut off, the mark goes too and must not land on an earlier character.
    // A wide character with one column left becomes a styled blank, which counts as used: "ab漢" in
    // 3 columns returns 3.
    const Case cases[] = {
        {{{"héllo", match}}, 2, 6, "llo...", "HHH...", 3},  // characters, not bytes
        {{{"ab", match}, {"cd", grey}}, 1, 6, "bcd...", "Hgg...", 3},
        {{{"ab", match}, {"cd", grey}}, 3, 6, "d.....", "g.....", 1},
        {{{"ab", match}, {"cd", grey}}, 9, 6, "......", "......", 0},
        {{{"ab", match}, {"cd", grey}}, 0, 3, "abc...", "HHg...", 3},
        {{{"漢字ab", match}}, 1, 6, "字ab..", "HHHH..", 4},  // characters, not columns
        {{{"ab漢", match}}, 0, 3, "ab ...", "HHH...", 3},    // wide character at the edge
        {{{"e", match}, {"\u0301x", grey}}, 0, 6, "e\u0301x....", "Hg....", 2},
        {{{"e\u0301x", match}}, 1, 6, "x.....", "H.....", 1},  // a mark without its base
        {{{"a", match}, {"b", grey}, {"\u0301c", grey}}, 0, 1, "a.....", "H.....", 1},
        {{{"a漢", match}, {"\u0301", grey}}, 0, 2, "a ....", "HH....", 2},  // cut with its mark
        {{{"\x1b[0m", grey}}, 0, 6, "?[0m..", "gggg..", 4},
        {{}, 0, 6, "......", "......", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Buffer buf = dotted(6, 1);
        EXPECT_EQ(draw_line(buf, 0, 0, c.line, c.max_columns, c.h_offset), c.used);
        EXPECT_EQ(rows(buf), Rows{c.row});
        EXPECT_EQ(styles(buf, legend), Rows{c.style_row});
    }
}

}  // namespace
}  // namespace vurn
