// The middle of the screen: the selected step's shown stream (or, while
// editing, the input of the edited step) in a bordered block under a title
// that sums the step up. Keeps the scroll offsets in range and performs a
// pending jump to the current search match. Runs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interaction/session.hpp"
#include "pipeline/line_display.hpp"
#include "pipeline/line_index.hpp"
#include "pipeline/line_summary.hpp"
#include "pipeline/step.hpp"
#include "pipeline/steps_input.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"

namespace vurn {

// What one frame is drawn from: the steps, their input and the session,
// read only, and the view, whose offsets the frame narrows.
struct Frame {
    const std::vector<Step>& steps;
    const StepsInput& input;
    const Session& session;
    View& view;
};

// Work one frame may do on a big stream, so that it stays within about
// 20 ms: bytes indexed, and bytes decoded for the summaries.
inline constexpr std::size_t k_frame_index_bytes = std::size_t{32} << 20;
inline constexpr std::size_t k_frame_decode_bytes = 8'000'000;
// What a frame that shows a key decodes: about a tenth of a millisecond.
inline constexpr std::size_t k_key_frame_decode_bytes = 64'000;

// What a frame may reuse from the previous one: the summaries of the stream
// last shown (its widest line, and its rows for the wrap width last used),
// which frames build a slice at a time.
struct PaneCache {
    std::uint64_t index_identity = 0;  // the index the summaries describe
    WidthSummary widths;
    WrapSummary wrap;
    // Where the top row's piece starts in its line, so that a frame of a
    // very long wrapped line does not read it from its start again.
    std::size_t top_line = SIZE_MAX;
    SliceCursor top;
    // Whether the last frame left work for later (bytes not yet indexed,
    // lines not yet summed up, a jump to rows not yet counted): another
    // frame soon shows more.
    bool more_work = false;
    // Bytes the next frame may decode for the summaries (see above); the
    // loop gives a frame that shows a key less, so that it comes at once
    // while a step streams, and leaves the rest to the frames after it.
    std::size_t decode_budget = k_frame_decode_bytes;
};

void draw_output_pane(Buffer& buf, Rect area, Frame& frame, PaneCache& cache);

// The search's count as the titles show it: "2/7" (the current match and
// the matching lines), or "no match"; while the search goes on, the count
// so far and "…" ("2/7…"), or "searching…" while none is found yet.
std::string match_count(const Search& search);

// " step 2/3 [ERROR: 1] — stderr, 4 lines — nowrap " and so on; with `input`,
// the pane shows the step's input ("input", and no search part).
std::string output_title(const std::vector<Step>& steps, const Session& session, bool wrap, std::size_t rows,
                         bool input);

}  // namespace vurn
