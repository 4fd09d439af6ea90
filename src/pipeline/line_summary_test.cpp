#include "pipeline/line_summary.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline/line_display.hpp"
#include "pipeline/test_lines.hpp"

namespace vurn {
namespace {

std::size_t plain_widest(std::string_view bytes, bool settled_only) {
    std::size_t widest = 0;
    for (const std::string& line : plain_lines(bytes, settled_only)) {
        widest = std::max(widest, display_width_of(line));
    }
    return widest;
}

// Each row as {line, piece}, wrapping the plain way.
std::vector<RowLocation> plain_rows(std::string_view bytes, std::size_t wrap_width,
                                    bool settled_only) {
    std::vector<RowLocation> rows;
    const std::vector<std::string> lines = plain_lines(bytes, settled_only);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::size_t width = display_width_of(lines[line]);
        const std::size_t pieces = width == 0 ? 1 : (width + wrap_width - 1) / wrap_width;
        for (std::size_t piece = 0; piece < pieces; ++piece) rows.push_back({line, piece});
    }
    return rows;
}

// The rows that a caught-up summary must know of `bytes`: walked row by
// row as the pane draws them, located one by one (some of them, when there
// are many), and the rows before each line.
void expect_rows(const WrapSummary& wrap, const LineIndex& index, std::string_view bytes,
                 bool complete) {
    const std::vector<RowLocation> rows = plain_rows(bytes, wrap.wrap_width, !complete);
    ASSERT_EQ(row_count(wrap, index, bytes, complete), rows.size());
    const std::size_t step = rows.size() < 2000 ? 1 : 97;
    WrappedRow walked;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (row == 0) {
            walked = wrapped_row(wrap, index, bytes, 0, complete);
        } else {
            ASSERT_TRUE(next_wrapped_row(wrap, index, bytes, walked, complete)) << "row " << row;
        }
        ASSERT_EQ((RowLocation{walked.line.line, walked.piece}), rows[row]) << "row " << row;
        const bool last_piece = row + 1 == rows.size() || rows[row + 1].piece == 0;
        ASSERT_EQ(walked.piece + 1 == walked.pieces, last_piece) << "row " << row;
        if (row % step != 0 && rows[row].piece != 0) continue;
        ASSERT_EQ(locate(wrap, index, bytes, row, complete), rows[row]) << "row " << row;
        if (rows[row].piece == 0) {
            ASSERT_TRUE(knows_rows_before(wrap, rows[row].line));
            ASSERT_EQ(rows_before(wrap, index, bytes, rows[row].line, complete), row)
                << "line " << rows[row].line;
        }
    }
    if (!rows.empty()) {
        EXPECT_FALSE(next_wrapped_row(wrap, index, bytes, walked, complete));
    }
    EXPECT_EQ(locate(wrap, index, bytes, rows.size(), complete),
              (RowLocation{index.line_count(), 0}));
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string k_texts[] = {
    "",
    "abc",
    "ab\tc\n\td\r\n",
    "a\r\nb\r",
    "\n\n\n",
    "κόσμε\xff\n\xe2\x82x\n",
    "e\u0301e\u0301\u200b\ttail\xf0\x9f\x98",
    "\xe2\x82",
    "x\r\r\n\xf4\x90\x80\x80\n\xed\xa0\x80",
    std::string(40, 'w') + "\t" + std::string(13, 'v') + "\n" + std::string(70, 'u'),
    // Plain ASCII over many blocks of 64 bytes: "\r\n" inside blocks and
    // across their ends, a lone "\r", a block that ends in "\r".
    repeated("ab\r\n", 40) + repeated("c\rd\n", 20) + std::string(150, 'e'),
    std::string(63, 'p') + "\r\n" + std::string(62, 'q') + "\r" + "x\n" + std::string(61, 'r') +
        "\r\r\n" + repeated("\n", 70) + "\x01\x7f" + std::string(200, 's') + "\r",
};

// Feeds the index and the summaries a piece at a time, each with its own
// budget; whenever a summary says it has caught up, its figures must be
// those of the text so far, with and without the stream complete (every
// row of them with `each_row`, else their number), and so at the end.
void feed_and_compare(std::string_view bytes, std::size_t piece, std::size_t index_budget,
                      std::size_t budget, std::size_t wrap_width, bool each_row = true) {
    SCOPED_TRACE(testing::Message()
                 << testing::PrintToString(std::string(bytes)) << " piece " << piece << " budgets "
                 << index_budget << "/" << budget << " wrap " << wrap_width);
    LineIndex index;
    WidthSummary widths;
    WrapSummary wrap = wrap_summary(wrap_width);
    std::size_t end = 0;
    for (bool all_in = bytes.empty(); !all_in;) {
        end = std::min(bytes.size(), end + piece);
        const std::string_view so_far = bytes.substr(0, end);
        const bool indexed = index.extend(so_far, index_budget);
        const std::string_view seen = so_far.substr(0, index.indexed_bytes());
        if (advance(widths, index, so_far, budget)) {
            EXPECT_EQ(widest_line(widths, index, so_far, false), plain_widest(seen, true));
            EXPECT_EQ(widest_line(widths, index, so_far, true), plain_widest(seen, false));
        } else {
            EXPECT_LE(widest_line(widths, index, so_far, false), plain_widest(seen, false));
        }
        if (advance(wrap, index, so_far, budget)) {
            if (each_row) {
                expect_rows(wrap, index, seen, false);
                expect_rows(wrap, index, seen, true);
            } else {
                EXPECT_EQ(row_count(wrap, index, so_far, false),
                          plain_rows(seen, wrap_width, true).size());
                EXPECT_EQ(row_count(wrap, index, so_far, true),
                          plain_rows(seen, wrap_width, false).size());
            }
        }
        all_in = indexed && end == bytes.size();
    }
    for (bool done = false; !done;) done = advance(widths, index, bytes, budget);
    for (bool done = false; !done;) done = advance(wrap, index, bytes, budget);
    EXPECT_EQ(widest_line(widths, index, bytes, true), plain_widest(bytes, false));
    expect_rows(wrap, index, bytes, true);
}

TEST(LineSummary, AgreesWithPlainWidthsForAnyFeedingAndBudget) {
    for (const std::string& text : k_texts) {
        // Each row compared at each step for the short texts only.
        const bool each_row = text.size() < 100;
        for (const std::size_t piece : {1u, 2u, 3u, 7u, 1000u}) {
            for (const std::size_t budget : {1u, 2u, 9u, 100u}) {
                feed_and_compare(text, piece, SIZE_MAX, budget, 1 + budget % 5, each_row);
            }
            feed_and_compare(text, piece, 3, 5, 4, each_row);
        }
    }
}

// Random texts around the checkpoint limits: long lines (alone between
// two checkpoints) among short ones, and more lines than one checkpoint
// covers, with tabs, "\r\n" and characters of several bytes.
// With `plain`, only printable ASCII, "\r" and "\n", which is folded a
// block at a time.
std::string random_text(std::mt19937& rng, std::size_t size, bool plain) {
    static const std::string pieces[] = {"a",
                                         "bc",
                                         "\r\n",
                                         "\n",
                                         "\n",
                                         "\r",
                                         "defghijk",
                                         "\n",
                                         "\t",
                                         "é",
                                         "\u0301",
                                         "\xe2\x82",
                                         "\xf0\x9f\x98\x80",
                                         "x\ty"};
    const std::size_t kinds = plain ? 8 : std::size(pieces);
    std::string text;
    while (text.size() < size) {
        if (rng() % 400 == 0) {
            text += std::string(LineIndex::k_checkpoint_bytes + rng() % 30000, 'L');
        } else {
            text += pieces[rng() % kinds];
        }
    }
    return text;
}

TEST(LineSummary, LocatesRowsLikeAPlainWrapInRandomTexts) {
    std::mt19937 rng(20240702);
    for (int round = 0; round < 6; ++round) {
        const std::string text = random_text(rng, 60000 + rng() % 60000, round % 2 == 0);
        const std::size_t wrap_width = 1 + rng() % 90;
        const std::size_t piece = 1 + rng() % 20000;
        feed_and_compare(text, piece, 1 + rng() % 30000, 1 + rng() % 50000, wrap_width, false);
    }
}

TEST(LineSummary, ALastLineThatGrowsIsFoldedOnWhereItStopped) {
    const struct {
        std::string bytes;
        std::size_t settled;   // columns while more may come
        std::size_t complete;  // columns once complete
        std::size_t rows;      // wrapped at 4, once complete
    } steps[] = {
        {"abc", 3, 3, 1},
        {"abc\t", 8, 8, 2},
        {"abc\tx\r", 9, 10, 3},               // the "\r" may yet be dropped
        {"abc\tx\r\xf0\x9f", 10, 11, 3},      // a "\r" before a cut character
        {"abc\tx\r\xf0\x9f\x98", 10, 11, 3},  // still cut: one U+FFFD if it ends here
        {"abc\tx\r\xf0\x9f\x98\x80", 11, 11, 3},
        {"abc\tx\r\xf0\x9f\x98\x80\u0301", 11, 11, 3},
        {"abc\tx\r\xf0\x9f\x98\x80\u0301\r\n", 11, 11, 3},
        {"abc\tx\r\xf0\x9f\x98\x80\u0301\r\nz", 11, 11, 4},
    };
    LineIndex index;
    WidthSummary widths;
    WrapSummary wrap = wrap_summary(4);
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::PrintToString(step.bytes));
        index.extend(step.bytes);
        EXPECT_TRUE(advance(widths, index, step.bytes, 100));
        EXPECT_TRUE(advance(wrap, index, step.bytes, 100));
        EXPECT_EQ(widest_line(widths, index, step.bytes, false), step.settled);
        EXPECT_EQ(widest_line(widths, index, step.bytes, true), step.complete);
        EXPECT_EQ(row_count(wrap, index, step.bytes, true), step.rows);
    }
}

TEST(LineSummary, ALongLineIsNotReadAgainAsItGrows) {
    // Each slice may read only a little more than what was appended: a
    // summary that read the line from its start would fall behind.
    const std::size_t step = 4096;
    std::string bytes;
    LineIndex index;
    WidthSummary widths;
    WrapSummary wrap = wrap_summary(100);
    for (int i = 0; i < 300; ++i) {
        bytes += std::string(step - 3, 'x') + "\xce\xba\t";
        index.extend(bytes);
        ASSERT_TRUE(advance(widths, index, bytes, 2 * step * k_decode_cost)) << i;
        ASSERT_TRUE(advance(wrap, index, bytes, 2 * step * k_decode_cost)) << i;
        ASSERT_EQ(widest_line(widths, index, bytes, true), 4096 * (i + 1)) << i;
        ASSERT_EQ(row_count(wrap, index, bytes, true), (4096 * (i + 1) + 99) / 100) << i;
    }
    // Rows deep inside it are found without decoding it.
    EXPECT_EQ(locate(wrap, index, bytes, 10000, true), (RowLocation{0, 10000}));
    bytes += "\nnext\n";
    index.extend(bytes);
    ASSERT_TRUE(advance(wrap, index, bytes, 100));
    EXPECT_EQ(rows_before(wrap, index, bytes, 1, true), 12288u);
    EXPECT_EQ(locate(wrap, index, bytes, 12288, true), (RowLocation{1, 0}));
}

TEST(LineSummary, RowsAreKnownOnlyAsFarAsFolded) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += "0123456789\n";
    const LineIndex index = build_line_index(bytes);
    WrapSummary wrap = wrap_summary(4);
    EXPECT_FALSE(advance(wrap, index, bytes, 100 * (11 + k_line_cost)));
    const std::size_t line = wrap.fold.line;
    EXPECT_GT(line, 0u);
    EXPECT_LT(line, 1000u);
    EXPECT_TRUE(knows_rows_before(wrap, line));
    EXPECT_FALSE(knows_rows_before(wrap, line + 1));
    EXPECT_EQ(rows_before(wrap, index, bytes, line, true), 3 * line);
    EXPECT_LE(row_count(wrap, index, bytes, true), 3 * (line + 1));
    for (bool done = false; !done;) done = advance(wrap, index, bytes, 100);
    EXPECT_EQ(row_count(wrap, index, bytes, true), 3000u);
}

}  // namespace
}  // namespace vurn
