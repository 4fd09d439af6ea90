/*
 * Checks the block-wise scans against plain loops that look at one byte at a time, over many
 * random ranges. for_each_range makes the data and hands each range to the test's lambda, which
 * runs both versions and compares them; a few fixed cases then pin down results that can be read
 * by eye. The plain loops follow the same conventions as the scans for a range without a hit, so
 * that results compare directly.
 */
#include "platform/byte_scan.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vurn {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Bytes of every kind the scans tell apart: "\n", bytes above ASCII, ASCII
// letters of both cases, and others, mostly in short runs so that every
// block and tail boundary sees some of each.
std::string random_bytes(std::mt19937& rng, std::size_t size) {
    // "\n" stands twice to come up more often. 0x7F and 0x80 are the two sides of the ASCII limit,
    // and "Z" has no lower-case partner here, so the needle "z" can match only by folding.
    const char pool[] = {'\n', '\n', 'a',    'A',    'b',    'B',    'x',
                         ' ',  '\r', '\x80', '\xc3', '\xff', '\x7f', 'Z'};
    // The distribution includes both ends, hence the - 1; the array has no terminating zero.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<int> sparse(0, 9);
    std::string bytes(size, 'x');
    for (char& b : bytes) {
        // About three bytes in ten are drawn from the pool; the rest stay "x".
        if (sparse(rng) < 3) b = pool[pick(rng)];
    }
    return bytes;
}

std::size_t plain_find(std::string_view bytes, std::size_t from, std::size_t to,
                       bool (*is)(unsigned char)) {
    for (std::size_t i = from; i < to; ++i) {
        if (is(static_cast<unsigned char>(bytes[i]))) return i;
    }
    return to;
}

bool is_newline(unsigned char b) { return b == '\n'; }
bool is_high(unsigned char b) { return b >= 0x80; }

// Views that start at every alignment, of sizes around the block sizes.
template <class Check>
void for_each_range(std::uint32_t seed, Check check) {
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    for (int round = 0; round < 40; ++round) {
        const std::string buffer = random_bytes(rng, 300);
        for (std::size_t skip = 0; skip < 20; skip += 3) {
            // At most 18 + 239 = 257 of the 300 bytes are used, so no view is cut short and real
            // bytes follow each one.
            const std::string_view bytes = std::string_view(buffer).substr(skip, 200 + round);
            // The size itself can be drawn, so ranges may reach the very end of the view or be
            // empty.
            std::uniform_int_distribution<std::size_t> at(0, bytes.size());
            for (int k = 0; k < 60; ++k) {
                std::size_t from = at(rng);
                std::size_t to = at(rng);
                if (from > to) std::swap(from, to);
                check(bytes, from, to);
            }
        }
    }
}

TEST(ByteScan, FindsNewlinesAndBytesAboveAsciiAsAPlainLoop) {
    for_each_range(11, [](std::string_view bytes, std::size_t from, std::size_t to) {
        ASSERT_EQ(find_newline(bytes, from, to), plain_find(bytes, from, to, is_newline))
            << from << ".." << to << " of " << testing::PrintToString(bytes);
        ASSERT_EQ(find_non_ascii(bytes, from, to), plain_find(bytes, from, to, is_high))
            << from << ".." << to << " of " << testing::PrintToString(bytes);
    });
    EXPECT_FALSE(holds_non_ascii(std::string(1000, 'a')));
    // Blocks of 64 and then 16 cover 992 of the 1000 bytes, so the last byte is found only by the
    // tail step.
    EXPECT_TRUE(holds_non_ascii(std::string(999, 'a') + "\xe9"));
    EXPECT_EQ(find_newline("abc", 3, 3), 3u);
    // With `from` past `to` the answer is `to`; that a "\n" stands at 1 plays no part.
    EXPECT_EQ(find_newline("a\nc", 3, 1), 1u);
}

TEST(ByteScan, CountsNewlinesAndStopsAtTheOneAskedFor) {
    for_each_range(12, [](std::string_view bytes, std::size_t from, std::size_t to) {
        std::size_t total = 0;
        for (std::size_t i = from; i < to; ++i) total += bytes[i] == '\n';
        // `total` stops exactly at the range's last "\n", while SIZE_MAX is never reached.
        for (const std::size_t most :
             {std::size_t{1}, std::size_t{2}, std::size_t{5}, total, SIZE_MAX}) {
            // `total` is 0 in a range without "\n", but scan_newlines needs a `most` of at least
            // 1.
            if (most == 0) continue;
            // The plain count: up to the most-th, and where the last one is.
            NewlineScan expected;
            for (std::size_t i = from; i < to && expected.count < most; ++i) {
                if (bytes[i] != '\n') continue;
                ++expected.count;
                expected.last = i;
            }
            const NewlineScan scan = scan_newlines(bytes, from, to, most);
            ASSERT_EQ(scan.count, expected.count) << from << ".." << to << " most " << most;
            // `last` has a meaning only once something was counted.
            if (expected.count > 0) {
                ASSERT_EQ(scan.last, expected.last) << from << ".." << to << " most " << most;
            }
        }
    });
}

std::size_t plain_find_folded(std::string_view hay, std::size_t from, std::size_t starts_end,
                              std::string_view lowered) {
    // `starts_end` limits where a match starts, not where it ends; only the end of the hay limits
    // that.
    for (std::size_t p = from; p < starts_end && p + lowered.size() <= hay.size(); ++p) {
        bool equal = true;
        for (std::size_t j = 0; j < lowered.size() && equal; ++j) {
            equal = fold_ascii(static_cast<unsigned char>(hay[p + j])) ==
                    static_cast<unsigned char>(lowered[j]);
        }
        if (equal) return p;
    }
    return npos;
}

TEST(ByteScan, FindsNeedlesWithAsciiLettersFolded) {
    // Lengths of one, two and more bytes take different paths in the block search. "x\n" and "b\r"
    // end in a byte that is not folded, next to a letter that is.
    const char* const needles[] = {"a",
                                   "ab",
                                   "ba",
                                   "aba",
                                   "x\n",
                                   "b\r",
                                   "\xc3",
                                   "\xc3\xff",
                                   "abab",
                                   "z",
                                   "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"};
    for_each_range(13, [&](std::string_view bytes, std::size_t from, std::size_t to) {
        for (const char* text : needles) {
            const FoldedNeedle needle = folded_needle(text);
            ASSERT_EQ(find_folded(bytes, from, to, needle),
                      plain_find_folded(bytes, from, to, text))
                << testing::PrintToString(text) << " in " << from << ".." << to << " of "
                << testing::PrintToString(bytes);
        }
    });
    // Bytes above ASCII are never folded: 0xC3 is not 0xE3.
    EXPECT_EQ(find_folded("\xe3", 0, folded_needle("\xc3")), npos);
    EXPECT_EQ(find_folded("xxERRORxx", 0, folded_needle("error")), 2u);
    // The one match starts at 2, before `from`, and a start after 4 would run past the hay's 9
    // bytes.
    EXPECT_EQ(find_folded("xxERRORxx", 3, folded_needle("error")), npos);
}

}  // namespace
}  // namespace vurn
