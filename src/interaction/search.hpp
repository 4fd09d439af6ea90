// Live, case-insensitive search of the selected step's shown stream: the
// list of matching lines, the current match, and the search prompt's
// transitions. Reads the steps, never changes them; knows nothing of
// colours (the output pane highlights).
//
// The search is lazy: an edit of the query, a re-run or another step only
// say that a search is wanted; advance_search, which the loop calls before
// each frame, does the work, a time-boxed slice at a time over the cores.
// So keys typed ahead are searched once, as one query; a longer query that
// contains the one searched before looks only at the lines that matched it;
// a stream that grows is searched where it grew; and a line of megabytes
// that only the whole line decides is decided a slice at a time, on the
// calling thread, before the search goes on past it (search_long_line).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "interaction/session.hpp"
#include "pipeline/step.hpp"
#include "platform/work_pool.hpp"

namespace vurn {

// How much one call of advance_search may do.
struct SearchPace {
    WorkPool* pool = nullptr;  // null: the shared pool
    // Time the calling thread may spend in one call; max: until done.
    std::chrono::nanoseconds time = std::chrono::nanoseconds::max();
    // Bytes (or candidate lines, when narrowing) each task takes; 0: as many
    // as fit the time.
    std::size_t task_size = 0;
    // Bytes (or candidates) one call looks at, at most; at least one task.
    std::size_t most = SIZE_MAX;
};

// The loop's slice before each frame.
inline constexpr std::chrono::milliseconds k_search_slice{10};

// The selected step is to be searched again, from its start (after a run,
// another step, another stream); resets the current match.
void recompute_matches(Session& session);

// Carries out what the search needs, within the pace: takes in an edit of
// the query, searches again what recompute_matches asked for or what is no
// longer the selected step's stream, and goes on with the scan of the
// selected step's shown stream. While the step runs, a last line without its
// line feed is left for later. Once an edit's first match is known, asks the
// view to jump to it; once a search accepted with Enter ends, says how many
// lines match. Returns whether work is left (search.searching).
bool advance_search(Session& session, View& view, const std::vector<Step>& steps,
                    const SearchPace& pace = {});

void begin_search(Session& session);
// After an edit of the prompt: the query is the prompt's text, to be
// searched, and the view jumps to the first match.
void refresh_search(Session& session);
void accept_search(Session& session);
void cancel_search(Session& session);
void next_match(Session& session, View& view);
void previous_match(Session& session, View& view);

}  // namespace vurn
