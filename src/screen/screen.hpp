// Draws one whole frame from the App into a Buffer: the top area (step bar
// or prompt), the output pane and the bottom row. Reads the App and keeps
// its drawing offsets in range; never runs anything or touches a terminal.
#pragma once

#include <cstdint>
#include <string_view>

#include "interaction/line_editor.hpp"
#include "screen/output_pane.hpp"
#include "tui/buffer.hpp"
#include "tui/paragraph.hpp"

namespace vurn {

struct App;

extern const std::string_view k_version_shown;

// The Buffer must already have the terminal's size.
void draw_frame(Buffer& buf, App& app, PaneCache& cache);

// The prompt text with its cursor cell: before, at, after the cursor.
Line cursor_line(const LineEditor& editor);

// Offsets of the top area for an inner width, as drawing keeps them.
std::uint16_t next_step_bar_offset(const App& app, std::uint16_t inner_width, std::uint16_t area_width);
std::uint16_t next_edit_offset(const App& app, std::uint16_t inner_width, std::uint16_t area_width);

}  // namespace vurn
