// Case-insensitive matching of a search query against captured text: both
// sides are lower-cased with the full Unicode mapping (final sigma included)
// before comparing. Finds the matching lines of a stream and the occurrences
// within a drawn row; knows nothing of styles or colours.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/line_index.hpp"

namespace vurn {

struct Query {
    std::u32string lowered;
    std::string lowered_utf8;
    // Whether `lowered` is all ASCII, so that lines can be scanned as bytes.
    bool ascii = true;
};

Query make_query(std::string_view text);
Query make_query(std::u32string_view text);

// The text a line is searched as: its bytes decoded with U+FFFD for invalid
// sequences, then lower-cased.
std::u32string lowered_line(std::string_view line_bytes);

// Whether the lowered line contains the lowered query; an empty query is
// contained in every line.
bool line_contains(std::string_view line_bytes, const Query& query);

// Ascending indices of the lines of `bytes` that contain the query, each
// once. Like line_contains, an empty query gives every line; callers that
// treat an empty query as "no search" check for it first.
std::vector<std::size_t> matching_lines(std::string_view bytes, const LineIndex& index,
                                        const Query& query);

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
