// Where a search query shows in a row as drawn, for highlighting: the same
// case folding as the matching of lines, positions in row characters.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "interaction/text_match.hpp"

namespace vurn {

// Half-open range of characters of a row.
struct CharRange {
    std::size_t begin;
    std::size_t end;
    bool operator==(const CharRange&) const = default;
};

// Occurrences of the query in a row as drawn, leftmost first and never
// overlapping. Where lower-casing turns one character into several, a range
// covers every row character whose lowered form overlaps the occurrence, so
// it never splits a character. An empty query gives no ranges.
std::vector<CharRange> highlight_ranges(std::u32string_view row, const Query& query);

}  // namespace vurn
