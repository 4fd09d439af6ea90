// Draws one whole frame into a Buffer: the top area (step bar or prompt),
// the output pane and the bottom row. Reads the steps and the session; of
// the view, it keeps the offsets in range and performs a pending jump.
// Never runs anything or touches a terminal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "interaction/line_editor.hpp"
#include "interaction/session.hpp"
#include "pipeline/step.hpp"
#include "screen/output_pane.hpp"
#include "tui/buffer.hpp"
#include "tui/paragraph.hpp"

namespace vurn {

// The Buffer must already have the terminal's size. A running line, when
// given, takes the bottom row unless a status message is in view.
void draw_frame(Buffer& buf, const std::vector<Step>& steps, const StepsInput& input, const Session& session,
                View& view, PaneCache& cache, std::string_view running_line = {});

// The prompt text with its cursor cell: before, at, after the cursor.
Line cursor_line(const LineEditor& editor);

// Offsets of the top area for an inner width, as drawing keeps them, from
// the offset the last frame left.
Offset next_step_bar_offset(const std::vector<Step>& steps, std::size_t selected, Offset current,
                            std::uint16_t inner_width, std::uint16_t area_width);
Offset next_edit_offset(const LineEditor& editor, Offset current, std::uint16_t inner_width, std::uint16_t area_width);

}  // namespace vurn
