/*
 * Tests the cell grid and its text writer. Most tests prepare a row, write over it with set_string
 * and compare the result with a picture of the row, adding a picture of the styles where colour
 * matters. Tests that cut or overwrite wide characters also run expect_whole_wide_chars, which
 * inspects the cells themselves, since a stray half may not show in the picture.
 */
#include "tui/buffer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/unicode.hpp"
#include "tui/test_view.hpp"

namespace vurn {
namespace {

using namespace std::string_literals;

const Style red{Color::Red, Color::Default, false};
const Style blue_bold{Color::Blue, Color::Black, true};
// Letters for the style pictures; the default style shows as "." and a style not listed here as
// "?".
const StyleLegend legend{{red, 'r'}, {blue_bold, 'b'}};

Buffer filled_row(std::uint16_t width, std::string_view fill) {
    Buffer buf(width, 1);
    // A fill shorter than the width leaves blank cells on the right: "漢字" takes four of six
    // columns.
    set_string(buf, 0, 0, fill, Style{}, width);
    return buf;
}

// Every continuation cell follows the double-width character it belongs to,
// and every double-width character is followed by its continuation.
void expect_whole_wide_chars(const Buffer& buf) {
    for (std::uint16_t y = 0; y < buf.height(); ++y) {
        for (std::uint16_t x = 0; x < buf.width(); ++x) {
            const Cell& cell = buf.cell(x, y);
            if (cell.continuation) {
                // Has to be an ASSERT, because x - 1 would wrap to 65535 in column 0 and the read
                // below would leave the grid. It ends this helper only, not the test that called
                // it.
                ASSERT_GT(x, 0) << "continuation in column 0, row " << y;
                const Cell& lead = buf.cell(x - 1, y);
                std::size_t pos = 0;
                EXPECT_FALSE(lead.continuation) << "at " << x << "," << y;
                EXPECT_EQ(display_width(decode_next(lead.symbol, pos)), 2)
                    << "at " << x << "," << y;
                EXPECT_EQ(cell.symbol, "");
                continue;
            }
            std::size_t pos = 0;
            if (display_width(decode_next(cell.symbol, pos)) == 2) {
                // Stops here for the same reason on the other side: the next check reads column x
                // + 1.
                ASSERT_LT(x + 1, buf.width()) << "wide character in the last column, row " << y;
                EXPECT_TRUE(buf.cell(x + 1, y).continuation) << "at " << x << "," << y;
            }
        }
    }
}

TEST(Buffer, StartsAndResizesBlank) {
    Buffer buf(3, 2);
    EXPECT_EQ(rows(buf), (Rows{"   ", "   "}));
    EXPECT_EQ(buf.area(), (Rect{0, 0, 3, 2}));

    // Written in red so that the resize has both a symbol and a style to reset.
    set_string(buf, 0, 0, "abc", red, 3);
    buf.resize(4, 1);
    EXPECT_EQ(rows(buf), (Rows{"    "}));
    EXPECT_EQ(styles(buf, legend), (Rows{"...."}));

    set_string(buf, 0, 0, "漢字", red, 4);
    buf.clear();
    // Equality with a fresh buffer covers the size and every cell in one check.
    EXPECT_EQ(buf, Buffer(4, 1));

    buf.resize(0, 0);
    EXPECT_EQ(rows(buf), Rows{});
    // In an empty buffer column 0 is already out of range, so the run is empty and no column is
    // filled.
    EXPECT_EQ(set_string(buf, 0, 0, "a", red, 1), 0);
}

// The row starts as six x's, so untouched cells stay visible. The count of used columns includes a
// space put in for a wide character: "漢字" from column 3 fills 3 and 4, has only column 5 left for
// 字, and returns 3. In the last case four of six marks stay, the limit for one cell.
TEST(Buffer, SetStringPlacesAndCutsText) {
    struct Case {
        std::uint16_t x;
        std::uint16_t max_columns;
        std::string text;
        std::string row;
        std::uint16_t used;
    };
    const Case cases[] = {
        {0, 6, "abc", "abcxxx", 3},
        {2, 2, "abcd", "xxabxx", 2},
        {4, 10, "abcd", "xxxxab", 2},  // buffer edge
        {6, 3, "ab", "xxxxxx", 0},     // starts past the edge
        {0, 0, "ab", "xxxxxx", 0},
        {0, 6, "", "xxxxxx", 0},
        {0, 6, "héllo", "héllox", 5},
        {0, 6, "漢字", "漢字xx", 4},
        {3, 6, "漢字", "xxx漢 ", 3},  // wide character across the buffer edge
        {0, 3, "漢字", "漢 xxx", 3},  // across the end of max_columns
        {1, 1, "漢", "x xxxx", 1},
        {0, 6, "e\u0301x", "e\u0301xxxxx", 2},    // mark joins its base
        {0, 6, "漢\u0301字", "漢\u0301字xx", 4},  // mark joins the wide cell
        {0, 6, "\u0301ab", "abxxxx", 2},          // no base: dropped
        {0, 1, "a\u0301b", "a\u0301xxxxx", 1},    // mark of the last drawn character
        {4, 6, "a漢\u0301", "xxxxa ", 2},         // mark of a replaced character
        {0, 6, "e\u0301\u0302\u0303\u0304\u0305\u0306", "e\u0301\u0302\u0303\u0304xxxxx", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Buffer buf = filled_row(6, "xxxxxx");
        EXPECT_EQ(set_string(buf, c.x, 0, c.text, Style{}, c.max_columns), c.used);
        EXPECT_EQ(rows(buf), Rows{c.row});
        expect_whole_wide_chars(buf);
    }
}

TEST(Buffer, RowsOutsideTheBufferAreLeftAlone) {
    Buffer buf = filled_row(4, "abcd");
    // A full copy also catches a change of style alone, which is why the writes below are red.
    const Buffer before = buf;
    EXPECT_EQ(set_string(buf, 0, 1, "zz", red, 4), 0);
    // At these values x + max_columns no longer fits in 16 bits, so a wrapped sum or index could
    // land inside the grid.
    EXPECT_EQ(set_string(buf, 65535, 65535, "zz", red, 65535), 0);
    EXPECT_EQ(buf, before);
}

// Only the control character itself is replaced; the rest of an escape sequence is drawn as plain
// text, so "\x1b[31mred" takes eight columns. The replacement counts as a drawn character, so a
// mark after it joins the "?". The s suffix keeps the zero byte, where a plain literal would end.
TEST(Buffer, ControlCharactersAreDrawnAsQuestionMarks) {
    struct Case {
        std::string text;
        std::string row;
    };
    const Case cases[] = {
        {"a\tb", "a?b"},
        {"a\0b"s, "a?b"},
        {"\r\n", "??"},
        {"x\x7fy", "x?y"},
        {"\u0085\u009b\u009f", "???"},  // C1 controls, CSI among them
        {"\x1b[31mred", "?[31mred"},
        {"\x1b]0;title\x07", "?]0;title?"},
        {"\x1b\u0301", "?\u0301"},
        {"\x9b[1m", "\uFFFD[1m"},  // a raw C1 byte is not UTF-8: it must not pass through
        {"\xc2", "\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Buffer buf(12, 1);
        set_string(buf, 0, 0, c.text, Style{}, 12);
        std::string row = rows(buf)[0];
        // Cuts the blank columns after the text. For an all-blank row the search returns npos, and
        // npos + 1 is 0, so the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, c.row);
    }
}

TEST(Buffer, NoCellEverHoldsAControlCharacter) {
    std::string text;
    for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
    // The single bytes above 0x7f are not valid UTF-8 in this order, so C1 controls reach the
    // writer only in the encoded form added here. The mark at the end tests joining to a replaced
    // character.
    text += "\u0080\u0090\u009f\u0300";
    Buffer buf(300, 1);
    set_string(buf, 0, 0, text, Style{}, 300);
    for (std::uint16_t y = 0; y < buf.height(); ++y) {
        for (std::uint16_t x = 0; x < buf.width(); ++x) {
            const std::string& symbol = buf.cell(x, y).symbol;
            EXPECT_TRUE(is_valid_utf8(symbol)) << "at " << x << "," << y;
            for (char32_t c : decode_utf8(symbol)) {
                EXPECT_FALSE(c < 0x20 || (c >= 0x7f && c <= 0x9f)) << "at " << x << "," << y;
            }
        }
    }
    expect_whole_wide_chars(buf);
}

// The row starts with 漢 in columns 0 and 1, 字 in 2 and 3, and two blanks. An "a" at column 1 lands
// on a right half and blanks column 0; at column 2 it lands on a left half and blanks column 3. A
// wide character at column 1 breaks both neighbours at once.
TEST(Buffer, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
    struct Case {
        std::uint16_t x;
        std::string text;
        std::string row;
    };
    const Case cases[] = {
        {0, "ab", "ab字  "}, {1, "a", " a字  "},  {2, "a", "漢a   "},  {3, "a", "漢 a  "},
        {1, "漢", " 漢   "}, {3, "漢", "漢 漢 "}, {0, "字", "字字  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Buffer buf = filled_row(6, "漢字");
        set_string(buf, c.x, 0, c.text, Style{}, 6);
        EXPECT_EQ(rows(buf), Rows{c.row});
        expect_whole_wide_chars(buf);
    }
}

TEST(Buffer, StylesFollowTheWrittenCellsAndAreas) {
    Buffer buf(6, 3);
    set_string(buf, 1, 0, "ab", red, 6);
    set_string(buf, 2, 1, "漢", blue_bold, 6);
    set_style(buf, Rect{4, 1, 10, 10}, red);  // clipped to the buffer
    EXPECT_EQ(rows(buf), (Rows{" ab   ", "  漢  ", "      "}));
    // Both cells of the wide character carry its style, hence two b's for one symbol.
    EXPECT_EQ(styles(buf, legend), (Rows{".rr...", "..bbrr", "....rr"}));
    EXPECT_EQ(styles(buf, {}), (Rows{".??...", "..????", "....??"}));

    // Neither area covers a cell: the first has no width, and the second starts at column 6, just
    // past the right edge.
    set_style(buf, Rect{0, 0, 0, 3}, blue_bold);
    set_style(buf, Rect{6, 0, 1, 3}, blue_bold);
    EXPECT_EQ(styles(buf, legend), (Rows{".rr...", "..bbrr", "....rr"}));
}

}  // namespace
}  // namespace vurn
