// Case-insensitive matching of a search query against captured lines: both
// sides are lower-cased with the full Unicode mapping (final sigma included)
// before comparing. A query is worked out once into a plan of what to look
// for in the raw bytes, so that most lines are decided without decoding
// them; the plan then decides any line exactly. Knows nothing of styles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "interaction/byte_pattern.hpp"
#include "platform/byte_scan.hpp"
#include "platform/unicode_lower.hpp"

namespace vurn {

struct Query {
    std::u32string lowered;
    std::string lowered_utf8;
    // Whether `lowered` is all ASCII, so that lines can be scanned as bytes.
    bool ascii = true;
};

Query make_query(std::string_view text);
Query make_query(std::u32string_view text);

// Whether every line holding `longer` also holds `shorter`: the lowered
// shorter query occurs in the lowered longer one.
bool narrows(const Query& longer, const Query& shorter);

// What to look for in the bytes of a stream to find the lines that hold the
// query.
struct QueryPlan {
    enum class Kind {
        Every,  // the empty query, in every line
        Never,  // a query with "\n", in none
        Ascii,  // found in the raw bytes with ASCII letters folded
        Other,  // a query with non-ASCII characters
    };
    Query query;
    Kind kind = Kind::Every;
    // Where a line that may match shows. Ascii: [0] is the query itself, the
    // rest are the non-ASCII characters that lower to one of its characters
    // (the Kelvin sign for "k"). Other: the characters that lower to its
    // rarest non-ASCII character; none when it has no such list (then every
    // line with a byte above ASCII may match).
    std::vector<FoldedNeedle> needles;
    // Other: for each further non-ASCII character, the characters that lower
    // to it; a matching line holds one of each list.
    std::vector<std::vector<FoldedNeedle>> also_required;
    BytePattern pattern;
};

// `sample` is the text to be searched, or a part of it: its lists of needles
// are ordered by how many lines a sample of it says they pick.
QueryPlan plan_query(const Query& query, std::string_view sample = {});

// Whether the lowered line holds the lowered query: the exact answer for any
// line's bytes (without its "\n" or "\r\n").
bool line_matches(const QueryPlan& plan, std::string_view line, LowerScratch& scratch);

// The same with a plan of its own; an empty query is in every line.
bool line_contains(std::string_view line_bytes, const Query& query);

}  // namespace vurn
