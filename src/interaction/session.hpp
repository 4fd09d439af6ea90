// What the user is doing, apart from the pipeline itself: the mode, the two
// prompts, the search, the status message, the selected step and where a
// save goes (the session); and how the output is viewed: scroll offsets,
// wrapping, a pending jump to a match, the shifts of the top line (the
// view). Keys change both; frames narrow the view's offsets into range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "interaction/line_editor.hpp"
#include "interaction/line_scan.hpp"
#include "interaction/match_list.hpp"
#include "interaction/search_long_line.hpp"
#include "interaction/text_match.hpp"
#include "pipeline/step.hpp"

namespace vurn {

enum class Mode : std::uint8_t { Nav, Edit, Save, Search };

using StatusMessage = std::string;

// How far a search has gone, and what it needs next: kept between frames,
// so that a big stream is searched a slice at a time (see search.hpp).
struct SearchProgress {
    // Whether a query's search is in force, its plan, and what it searched:
    // the step, its stream and capture.
    bool searching = false;
    QueryPlan plan;
    std::uint64_t step_id = 0;
    Stream stream = Stream::Stdout;
    std::uint64_t capture = 0;
    bool edited = false;   // the query was edited since
    bool restart = false;  // searching the selected step again is asked for

    // Narrowing a longer query: below line `narrowed.line` (byte
    // `narrowed.offset`, a line start), only the candidates can match; those
    // from `next_candidate` on are still to be looked at.
    MatchList candidates;
    std::size_t next_candidate = 0;
    Match narrowed;

    // The bytes from `frontier` on are not looked at yet. `frontier_line`
    // holds byte `frontier` and starts at `frontier_line_start`.
    std::size_t frontier = 0;
    std::size_t frontier_line = 0;
    std::size_t frontier_line_start = 0;
    // The last line decided as a whole while it ran on past a part, and
    // where its "\n" is: no other part decides it again, and the scan goes
    // on from that "\n". SIZE_MAX: none.
    std::size_t decided_line = SIZE_MAX;
    std::size_t decided_line_end = 0;
    // A line that may match and is too long to decide at once (the
    // frontier's line, or when narrowing, the candidate at next_candidate):
    // it is decided a slice at a time before anything else goes on.
    std::optional<LongLine> long_line;

    // What one thread took for a byte, and for a candidate, lately: the
    // size of the next slice follows from it.
    double ns_per_byte = 0;
    double ns_per_candidate = 0;
    double ns_per_long_line_byte = 0;
    std::vector<ScanRoom> rooms;  // one for each task of a round

    bool jump_when_found = false;   // an edit asks to jump to the first match
    bool report_when_done = false;  // Enter came before the search ended
};

struct Search {
    std::string query;  // empty: no search in force
    // The lines found so far, ascending.
    MatchList matches;
    std::size_t current_match = 0;
    // Whether the search goes on: more matches may be found in the bytes
    // there are.
    bool searching = false;
    SearchProgress progress;
};

struct Session {
    Mode mode = Mode::Nav;
    std::size_t selected = 0;
    LineEditor editor;         // the command in Edit, the file name in Save
    LineEditor search_editor;  // the query in Search
    Search search;
    std::optional<StatusMessage> status;
    Stream save_stream = Stream::Stdout;
};

// Offsets wide enough for any text: keys step them saturating, frames
// narrow them into the text.
using Offset = std::uint64_t;

struct View {
    Offset h_scroll = 0;
    Offset v_scroll = 0;
    // The top row of the last page at the last frame. While the shown text
    // still grows, frames leave `v_scroll` as it is (a rerun keeps its place,
    // G follows the end), so the row keys step from is the one shown.
    Offset last_page_top = std::numeric_limits<Offset>::max();
    bool wrap = false;
    bool jump_pending = false;  // scroll to the current match at the next frame
    Offset step_bar_offset = 0;
    Offset edit_offset = 0;
};

}  // namespace vurn
