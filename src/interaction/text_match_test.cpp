/*
 * Checks that searching raw bytes gives the same answers as lowering whole lines, and that
 * highlights fall on whole characters of a row. Fixed tables hold the hard cases of case folding,
 * line ends and invalid UTF-8; random text is then compared with a reference search that takes the
 * lowered query. Bytes go through make_query and a line index into matching_lines, or line by line
 * into line_contains, while highlight_ranges works on decoded characters.
 */
#include "interaction/text_match.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interaction/highlight.hpp"
#include "interaction/line_scan.hpp"
#include "interaction/search_long_line.hpp"
#include "interaction/test_reference_search.hpp"
#include "platform/unicode.hpp"
#include "platform/unicode_lower.hpp"

namespace vurn {
namespace {

using Lines = std::vector<std::size_t>;
using Ranges = std::vector<CharRange>;

Lines search(std::string_view bytes, std::string_view query) {
    return matching_lines(bytes, build_line_index(bytes), make_query(query));
}

// `ascii` speaks of the lowered query, not of the text typed: the Kelvin sign is three bytes of
// UTF-8 but lowers to "k", so it counts as ASCII. İ lowers to i and a combining dot above, and an
// invalid byte becomes U+FFFD, so both are non-ASCII.
TEST(TextMatch, QueryIsLoweredOnce) {
    const struct {
        std::string text;
        std::u32string lowered;
        bool ascii;
    } cases[] = {
        {"Error", U"error", true}, {"ΟΔΟΣ", U"οδος", false},     {"\u212A", U"k", true},
        {"İ", U"i\u0307", false},  {"a\xff", U"a\ufffd", false}, {"", U"", true},
    };
    for (const auto& c : cases) {
        const Query query = make_query(c.text);
        EXPECT_EQ(query.lowered, c.lowered) << c.text;
        EXPECT_EQ(query.lowered_utf8, encode_utf8(c.lowered)) << c.text;
        EXPECT_EQ(query.ascii, c.ascii) << c.text;
        EXPECT_EQ(make_query(decode_utf8(c.text)).lowered, c.lowered) << c.text;
    }
}

// Lowering depends on neighbours and may change the length. ΟΔΟΣΑ lowers to οδοσα, which lacks the
// query's final ς, so ΟΔΟΣ is not found in it. İstanbul gets a combining dot between i and s, so
// "i" is found but "istanbul" is not. The literals with \xff are split because a following b would
// be read as one more hex digit.
TEST(TextMatch, LineContainsFoldsCaseFully) {
    const struct {
        std::string line;
        std::string query;
        bool expected;
    } cases[] = {
        {"an ERROR here", "error", true},
        {"an Err or here", "error", false},
        {"καλημέρα κόσμε", "ΚΑΛΗΜΈΡΑ", true},
        {"ΚΑΛΗΜΈΡΑ", "καλημέρα", true},
        // The query's last sigma is final, so it finds only a final sigma.
        {"οδος", "ΟΔΟΣ", true},
        {"οδοσ", "ΟΔΟΣ", false},
        {"ΟΔΟΣ", "ΟΔΟΣ", true},
        {"ΟΔΟΣΑ", "ΟΔΟΣ", false},
        {"ΟΔΟΣΑ", "οδοσ", true},
        {"5 \u212A", "k", true},
        {"5 \u212A", "K", true},
        {"İstanbul", "i", true},
        {"İstanbul", "istanbul", false},
        {"İstanbul", "İSTANBUL", true},
        {"İstanbul", "i\u0307s", true},
        {"a\xff"
         "b",
         "a\ufffdb", true},
        {"a\xff"
         "b",
         "ab", false},
        {"\xe2\x82x", "\ufffdx", true},
        {"a\rb", "A\rB", true},
        {"error", "érror", false},
        {"ÉRROR", "érror", true},
        {"", "a", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_contains(c.line, make_query(c.query)), c.expected)
            << testing::PrintToString(c.line) << " / " << c.query;
    }
}

TEST(TextMatch, MatchingLinesListsEachLineOnce) {
    const struct {
        std::string bytes;
        std::string query;
        Lines expected;
    } cases[] = {
        {"x error\nnone\r\nERROR error\nlast Error", "error", {0, 2, 3}},
        {"a\r\nb\r\n", "b", {1}},
        {"a\r\nb\r\n", "a\r", {}},
        {"a\r\r\n", "a\r", {0}},
        {"ab\ncd", "b\nc", {}},
        {"ok\n\u212A only\nplain", "k", {0, 1}},
        {"word\nΛΌΓΟΣ\nλόγος\nλογοσ", "ΛΌΓΟΣ", {1, 2}},
        {"İ\nI\ni", "i", {0, 1, 2}},
        {"İ\nI\ni", "İ", {0}},
        {"", "a", {}},
        {"one\ntwo\n", "", {0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(search(c.bytes, c.query), c.expected)
            << testing::PrintToString(c.bytes) << " / " << testing::PrintToString(c.query);
    }
}

// Pieces that exercise every path: ASCII of both cases, characters that
// lower to ASCII or to several characters, sigmas in all positions, invalid
// and truncated sequences, line ends, characters above the BMP.
const char* const pieces[] = {
    "a",        "A",  "k",  "K",          "\u212A",     "i",         "I",     "İ",     "\u0307",
    "Σ",        "σ",  "ς",  "ο",          "Ο",          "δ",         " ",     ".",     "\xff",
    "\xe2\x84", "\r", "\n", "\r\n",       "\t",         "x",         "error", "ERROR", "ΟΔΟΣ",
    "ß",        "ẞ",  "ǅ",  "\U00010400", "\U00010428", "e\xcc\x81", "é"};

// Keep the empty query out of this list: highlight_ranges gives it no ranges while find reports it
// at 0, so the emptiness check in HighlightRangesAreOrderedAndFound would fail.
const char* const queries[] = {
    "k",  "K",   "\u212A", "i",       "İ",  "i\u0307", "error", "ΟΔΟΣ", "οδος", "οδοσ",
    "σ",  "Σ",   "ς",      "a\r",     "\r", "\ufffd",  "ß",     "ẞ",    "ǆ",    "\U00010428",
    "\t", "x\n", "ka",     "\u0307i", "ο.", "aaaa",    "A K",   "é",    "ee"};

// Joins 0 to 200 pieces without separators, so neighbours form new cases by chance: a \r before a
// \n becomes one line end, and what follows a sigma decides whether it is final. Both bounds of a
// distribution are inclusive, hence the size less one.
std::string random_text(std::mt19937& rng) {
    std::uniform_int_distribution<std::size_t> length(0, 200);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::string text;
    for (std::size_t n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    return text;
}

TEST(TextMatch, FastPathsAgreeWithFullLowering) {
    // A fixed seed gives the same texts on every run with the same standard library, so a failure
    // can be met again.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = random_text(rng);
        const LineIndex index = build_line_index(bytes);
        for (std::size_t i = 0; i < index.line_count(); ++i) {
            const std::string_view line = index.line_bytes(bytes, i);
            ASSERT_EQ(lowered_line(line), to_lower(decode_utf8(line)))
                << testing::PrintToString(line);
        }
        for (const char* text : queries) {
            const Query query = make_query(text);
            ASSERT_EQ(matching_lines(bytes, index, query), reference_lines(bytes, query.lowered))
                << testing::PrintToString(bytes) << " / " << testing::PrintToString(text);
            // Lines are asked about singly too, as line_contains makes its own plan and sees none
            // of the surrounding text.
            for (std::size_t i = 0; i < index.line_count(); ++i) {
                const std::string_view line = index.line_bytes(bytes, i);
                ASSERT_EQ(line_contains(line, query), reference_contains(line, query.lowered))
                    << testing::PrintToString(line) << " / " << testing::PrintToString(text);
            }
        }
    }
}

TEST(TextMatch, HighlightsOccurrencesOnWholeCharacters) {
    const struct {
        std::u32string row;
        std::string query;
        Ranges expected;
    } cases[] = {
        {U"aaaaaaa", "aaa", {{0, 3}, {3, 6}}},
        {U"Error error ERROR", "error", {{0, 5}, {6, 11}, {12, 17}}},
        {U"xİy", "i", {{1, 2}}},
        {U"xİy", "İ", {{1, 2}}},
        {U"xİy", "\u0307y", {{1, 3}}},
        {U"İİab", "AB", {{2, 4}}},
        {U"İİİ", "\u0307", {{0, 1}, {1, 2}, {2, 3}}},
        // The second occurrence starts inside the İ the first one ends in.
        {U"\u0307İi", "\u0307i", {{0, 2}, {2, 3}}},
        {U"abc\u21a9", "c\u21a9", {{2, 4}}},
        {U"ΟΔΟΣ ΟΔΟΣ", "οδος", {{0, 4}, {5, 9}}},
        {U"\u212A\u212A", "k", {{0, 1}, {1, 2}}},
        {U"none", "x", {}},
        {U"anything", "", {}},
        {U"", "a", {}},
    };
    for (const auto& c : cases) {
        const Ranges ranges = highlight_ranges(c.row, make_query(c.query));
        // Ends the test on a mismatch, before the loop could index past the shorter of the two
        // lists.
        ASSERT_EQ(ranges.size(), c.expected.size()) << encode_utf8(c.row) << " / " << c.query;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i], c.expected[i])
                << encode_utf8(c.row) << " / " << c.query << " #" << i;
        }
    }
}

TEST(TextMatch, HighlightRangesAreOrderedAndFound) {
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        const std::u32string row = decode_utf8(random_text(rng));
        const std::u32string lowered_row = to_lower(row);
        for (const char* text : queries) {
            const Query query = make_query(text);
            const Ranges ranges = highlight_ranges(row, query);
            EXPECT_EQ(ranges.empty(), lowered_row.find(query.lowered) == std::u32string::npos);
            std::size_t previous_end = 0;
            for (const CharRange& r : ranges) {
                // Touching ranges are allowed, overlapping ones are not, and none may be empty.
                ASSERT_LE(previous_end, r.begin);
                ASSERT_LT(r.begin, r.end);
                ASSERT_LE(r.end, row.size());
                previous_end = r.end;
            }
            if (ranges.empty()) continue;
            // The first occurrence lies within the lowered form of its range.
            std::u32string covered;
            // Lowers with the whole row at hand, not a cut-out of the range, so that a sigma at
            // its edge is still judged by its real neighbours.
            for (std::size_t i = ranges[0].begin; i < ranges[0].end; ++i) {
                append_lower(row, i, covered);
            }
            EXPECT_NE(covered.find(query.lowered), std::u32string::npos);
        }
    }
}

}  // namespace
}  // namespace vurn

namespace vurn {
namespace {

// Lines longer than a search decides at once, among short ones, with the
// query at their end, their start or nowhere: every matching line is
// listed, and the lines after a long one are counted on from its end.
TEST(TextMatch, MatchingLinesOverLongLines) {
    std::string long_line;
    while (long_line.size() <= k_long_line) long_line += "caf\u00e9 \u03a3\u0391\u03a3 ";
    // Six lines, of which 1, 2, 4 and 5 are long. "café noir" is in 0, at the end of 1 and at the
    // start of 4; "noir" is also in 3; the two queries with a sigma are in the four long ones.
    const std::string text = "caf\u00e9 noir\n" + long_line + "CAF\u00c9 NOIR\n" + long_line +
                             "\nnoir\n" + "CAF\u00c9 NOIR" + long_line + "\n" + long_line;
    for (const char* query : {"caf\u00e9 noir", "\u03c3\u03b1\u03c2", "noir", "\u00e9 \u03c3"}) {
        SCOPED_TRACE(query);
        const Query q = make_query(query);
        EXPECT_EQ(matching_lines(text, build_line_index(text), q),
                  reference_lines(text, q.lowered));
    }
}

}  // namespace
}  // namespace vurn
