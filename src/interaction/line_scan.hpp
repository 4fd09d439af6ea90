// Finding the matching lines of a part of a stream with a query plan, in
// one pass: the bytes are looked at a window at a time for what may start a
// match, and their "\n" counted in the same window while it is still in the
// cache. A part may start and end anywhere, also inside a line, so that a
// big stream can be cut into equal parts for several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "interaction/match_list.hpp"
#include "interaction/text_match.hpp"
#include "pipeline/line_index.hpp"
#include "platform/unicode_lower.hpp"

namespace vurn {

// What the scan of bytes [from, to) found. Lines are counted from the one
// that holds byte `from` (0).
struct PartMatches {
    // That first line starts before `from` and matches, by a hit in the
    // part that is a match by itself.
    bool first_line_matches = false;
    // That first line starts before `from`, and the part holds a place
    // where it may match that only the whole line decides: the part leaves
    // it to the merge (decide_line), so that a line far longer than a part
    // is decided once, not by every part it spans.
    bool first_line_undecided = false;
    // The matching lines that start at or after `from`, with their offsets.
    MatchList lines;
    std::size_t newlines = 0;      // the "\n" in [from, to)
    std::size_t last_newline = 0;  // where the last of them is, when there is one
    // When the part decided its last line as a whole and that line runs on
    // past `to`: where the line's "\n" is (or the end of the bytes); else 0.
    std::size_t decided_line_end = 0;
    // The part's last line starts in it, may match, and is longer than
    // k_long_line: it is left for deciding in slices (search_long_line),
    // and nothing after its start is looked at. The "\n" counted are those
    // before it.
    bool long_line = false;
};

// What one task of a search works in, kept from round to round so that its
// room is not taken afresh each time.
struct ScanRoom {
    PartMatches part;
    MatchList found;
    // When narrowing, the position of a candidate line longer than
    // k_long_line, where the task stopped; SIZE_MAX: none.
    std::size_t long_candidate = SIZE_MAX;
    LowerScratch scratch;
};

// Scans parts of one stream's bytes for one plan, `bytes` ending at the end
// of a line (after its "\n", or the end of a stream that has no more to
// come). A scanner keeps where each needle shows next, so that many small
// parts scanned in order are read once.
class PartScanner {
  public:
    // Not for the Every plan (the empty query: no search).
    PartScanner(const QueryPlan& plan, std::string_view bytes);

    // Scans bytes [from, to). The part owns the matches that begin in it; a
    // match's bytes, and a line the part decides, may reach beyond `to`. A
    // line that starts before `from` is decided here only by a hit that is
    // a match by itself (see PartMatches).
    void scan(std::size_t from, std::size_t to, PartMatches& out, LowerScratch& scratch);

  private:
    // What a search of [from, window_end) found: the first hit, or npos.
    struct Found {
        std::size_t from = 0;
        std::size_t window_end = SIZE_MAX;
        std::size_t hit = SIZE_MAX;
        bool holds(std::size_t pos, std::size_t end) const {
            return window_end == end && from <= pos && (hit == SIZE_MAX || hit >= pos);
        }
    };
    // The first place in [pos, window_end) where the line may match; `which`
    // tells the needle.
    std::size_t next_candidate(std::size_t pos, std::size_t window_end, std::size_t& which);
    std::size_t first_non_ascii(std::size_t pos, std::size_t window_end);

    const QueryPlan& plan_;
    std::string_view bytes_;
    std::vector<Found> needles_found_;
    Found non_ascii_found_;
    bool non_ascii_needles_ = false;  // some needle starts above ASCII
};

// Decides the line of `bytes` that starts at `start` as a whole, unless it
// is longer than k_long_line: sets `matched` and returns where the line's
// "\n" is (or the end of the bytes), looked for from `from` on. For a long
// line, returns SIZE_MAX and leaves `matched` as it is.
std::size_t decide_line(const QueryPlan& plan, std::string_view bytes, std::size_t start,
                        std::size_t from, LowerScratch& scratch, bool& matched);

// Ascending indices of the lines of `bytes` that contain the query, each
// once, as far as the index has taken the bytes in. An empty query gives
// every line.
std::vector<std::size_t> matching_lines(std::string_view bytes, const LineIndex& index,
                                        const Query& query);

}  // namespace vurn
