// The middle of the screen: the selected step's shown stream (or, while
// editing, the input of the edited step) in a bordered block under a title
// that sums the step up. Keeps the scroll offsets in range and performs a
// pending jump to the current search match. Runs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "interaction/session.hpp"
#include "pipeline/line_index.hpp"
#include "pipeline/step.hpp"
#include "tui/buffer.hpp"
#include "tui/rect.hpp"

namespace vurn {

// What one frame is drawn from: the steps and the session, read only, and
// the view, whose offsets the frame narrows.
struct Frame {
    const std::vector<Step>& steps;
    const Session& session;
    View& view;
};

// What a frame may reuse from the previous one: the wrapped rows of the
// stream last shown, for the wrap width last used.
struct PaneCache {
    std::shared_ptr<const LineIndex> index;
    std::size_t wrap_width = 0;
    WrapIndex wrap;
    // Where the top row's piece starts in its line, so that a frame of a
    // very long wrapped line does not read it from its start again.
    std::size_t top_line = SIZE_MAX;
    SliceCursor top;
    // The last frame left work for the next one (an index not built yet).
    bool more_work = false;
};

void draw_output_pane(Buffer& buf, Rect area, Frame& frame, PaneCache& cache);

// " step 2/3 [ERROR: 1] — stderr, 4 lines — nowrap " and so on.
std::string output_title(const std::vector<Step>& steps, const Session& session, bool wrap, std::size_t rows);

}  // namespace vurn
