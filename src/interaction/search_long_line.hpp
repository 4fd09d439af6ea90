// Deciding whether one long line holds a query, a slice at a time, so that
// a line of many megabytes neither holds up a frame nor needs room of its
// size: its "\n" is found first, then the line is lowered a piece at a
// time and the query looked for in each piece, after the end of the piece
// before it (for an occurrence that spans the two). The result is the
// same as line_matches over the whole line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "interaction/text_match.hpp"
#include "platform/unicode_lower.hpp"

namespace vurn {

// Lines longer than this are decided as long lines; shorter ones at once.
inline constexpr std::size_t k_long_line = std::size_t{1} << 20;

struct LongLine {
    std::size_t line = 0;   // its index
    std::size_t start = 0;  // its first byte
    // Its "\n" (or the end of the bytes), once found; before that, how far
    // the look for it has got.
    bool end_found = false;
    std::size_t newline = 0;
    LowerPieces lowering;  // positions in the line's text
    // The last characters lowered, fewer than the query's: where an
    // occurrence that starts in one piece and ends in the next begins.
    std::u32string lowered;
    bool decided = false;
    bool matched = false;
};

LongLine long_line(std::size_t line, std::size_t start);

// Goes on with the line of `bytes` (which hold its "\n", or end where it
// ends), looking at about `most` bytes at least one. Returns the bytes it
// looked at; `decided` says when the answer is known.
std::size_t advance(LongLine& line, const QueryPlan& plan, std::string_view bytes,
                    std::size_t most);

}  // namespace vurn
