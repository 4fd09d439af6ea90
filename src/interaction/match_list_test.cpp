#include "interaction/match_list.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vurn {
namespace {

// Ascending matches with gaps of every size: next lines, a few lines on,
// far apart, offsets past 4 GiB, and runs of matches a step apart that is
// the same each time, as lines of one length make them.
std::vector<Match> random_matches(std::mt19937& rng, std::size_t count, Match from = {}) {
    std::uniform_int_distribution<int> kind(0, 11);
    std::uniform_int_distribution<std::size_t> few(1, 200);
    std::vector<Match> matches;
    Match m = from;
    Match step{1, 1};
    for (std::size_t i = 0; i < count; ++i) {
        const int k = kind(rng);
        if (k < 10) {
            const std::size_t lines = k < 6 ? 1 : k < 9 ? few(rng) : few(rng) << 20;
            step = {lines, lines * few(rng) + (k == 9 ? std::size_t{1} << 32 : 0)};
        }
        const std::size_t repeats = k == 11 ? few(rng) : 1;
        for (std::size_t r = 0; r < repeats && matches.size() < count; ++r) {
            if (!(matches.empty() && from.line == 0)) {
                m.line += step.line;
                m.offset += step.offset;
            }
            matches.push_back(m);
        }
    }
    return matches;
}

void expect_holds(const MatchList& list, const std::vector<Match>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    ASSERT_EQ(list.empty(), expected.empty());
    std::vector<std::size_t> lines;
    for (const Match& m : expected) lines.push_back(m.line);
    EXPECT_EQ(lines_of(list), lines);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(list.at(i), expected[i]) << "at " << i;
    if (!expected.empty()) {
        EXPECT_EQ(list.back(), expected.back());
    }
    // Read from every position on, across the marks.
    for (std::size_t from = 0; from <= expected.size(); from += 1 + from / 3) {
        std::size_t i = from;
        for (MatchList::Reader r(list, from); !r.done(); r.next(), ++i) {
            ASSERT_EQ(r.position(), i);
            ASSERT_EQ(r.match(), expected[i]) << "reading from " << from;
        }
        ASSERT_EQ(i, std::max(from, expected.size()));
    }
}

TEST(MatchList, GivesBackEveryMatchByPositionAndInOrder) {
    std::mt19937 rng(5);
    for (const std::size_t count : {0, 1, 63, 64, 65, 200, 3000}) {
        SCOPED_TRACE(count);
        const std::vector<Match> matches = random_matches(rng, count);
        MatchList list;
        for (const Match& m : matches) list.push_back(m);
        expect_holds(list, matches);
        EXPECT_TRUE(list.has_offsets());
    }
}

// Lists appended whole or in short pieces, their lines moved on, hold what
// pushing each match would.
TEST(MatchList, AppendedListsKeepTheirMatches) {
    std::mt19937 rng(6);
    std::uniform_int_distribution<std::size_t> piece(0, 300);
    for (int round = 0; round < 20; ++round) {
        MatchList list;
        std::vector<Match> expected;
        for (int k = 0; k < 12; ++k) {
            const std::size_t shift = expected.empty() ? 0 : expected.back().line + 1;
            const std::size_t offset = expected.empty() ? 0 : expected.back().offset + 1;
            const std::vector<Match> part = random_matches(rng, piece(rng), {0, offset});
            MatchList other;
            for (const Match& m : part) {
                other.push_back(m);
                expected.push_back({m.line + shift, m.offset});
            }
            list.append(other, shift);
        }
        expect_holds(list, expected);
        // Pushing goes on after an append.
        const Match more{expected.empty() ? 3 : expected.back().line + 3,
                         expected.empty() ? 9 : expected.back().offset + 9};
        list.push_back(more);
        expected.push_back(more);
        expect_holds(list, expected);
    }
}

TEST(MatchList, PopBackRemovesTheLastMatch) {
    std::mt19937 rng(7);
    const std::vector<Match> matches = random_matches(rng, 300);
    std::uniform_int_distribution<int> pops(0, 3);
    MatchList list;
    std::vector<Match> expected;
    for (const Match& m : matches) {
        list.push_back(m);
        expected.push_back(m);
        for (int n = pops(rng) == 0 ? pops(rng) : 0; n > 0 && !expected.empty(); --n) {
            list.pop_back();
            expected.pop_back();
        }
    }
    expect_holds(list, expected);
    while (!expected.empty()) {
        list.pop_back();
        expected.pop_back();
    }
    expect_holds(list, expected);
}

TEST(MatchList, LinesGivenAloneHaveNoOffsets) {
    const MatchList list = {0, 3, 9};
    EXPECT_EQ(lines_of(list), (std::vector<std::size_t>{0, 3, 9}));
    EXPECT_FALSE(list.has_offsets());
    MatchList other;
    other.push_back({1, 0});
    other.append(list, 1);
    EXPECT_FALSE(other.has_offsets());
    other.clear();
    EXPECT_TRUE(other.has_offsets());
    EXPECT_TRUE(other.empty());
}

// A few bytes per match, however they come, and next to nothing for lines
// of one length, as `yes` gives them.
TEST(MatchList, StaysSmall) {
    const struct {
        const char* name;
        std::size_t line_step;
        std::size_t offset_step;
        std::size_t lengths;  // how many lengths the lines take in turn
        double bytes_per_match;
    } cases[] = {{"every line, lines of 80 to 86 bytes", 1, 80, 7, 5},
                 {"one line in a hundred", 100, 8500, 3, 5},
                 {"every short line", 1, 2, 2, 5},
                 {"every line of 2 bytes", 1, 2, 1, 0.05},
                 {"every other line of 85 bytes", 2, 170, 1, 0.05}};
    constexpr std::size_t count = 300'000;
    for (const auto& c : cases) {
        const auto match_at = [&](std::size_t i) {
            // Line i starts after i lines, the j-th of them j % lengths
            // bytes longer than the shortest.
            const std::size_t k = i / c.lengths;
            const std::size_t r = i % c.lengths;
            const std::size_t longer = k * (c.lengths * (c.lengths - 1) / 2) + r * (r - 1) / 2;
            return Match{i * c.line_step, i * c.offset_step + longer};
        };
        MatchList list;
        for (std::size_t i = 0; i < count; ++i) list.push_back(match_at(i));
        const double bound = c.bytes_per_match * count;
        EXPECT_LE(list.memory_bytes(), bound) << c.name;
        EXPECT_EQ(list.at(count - 1), match_at(count - 1)) << c.name;
        // Each part of a search is appended, long ones and short ones (a
        // narrowed search finds a match or two at a time): the marks they
        // bring stay few.
        for (const std::size_t part_size : {std::size_t{5000}, std::size_t{2}}) {
            MatchList appended;
            for (std::size_t i = 0; i < count; i += part_size) {
                MatchList part;
                for (std::size_t j = 0; j < part_size; ++j) {
                    const Match m = match_at(i + j);
                    part.push_back({m.line - i * c.line_step, m.offset});
                }
                appended.append(part, i * c.line_step);
            }
            EXPECT_EQ(appended, list) << c.name << ", parts of " << part_size;
            EXPECT_LE(appended.memory_bytes(), bound) << c.name << ", parts of " << part_size;
        }
    }
}

}  // namespace
}  // namespace vurn
