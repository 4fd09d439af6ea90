// What the user is doing, apart from the pipeline itself: the mode, the two
// prompts, the search, the status message, the selected step and where a
// save goes (the session); and how the output is viewed: scroll offsets,
// wrapping, a pending jump to a match, the shifts of the top line (the
// view). Keys change both; frames narrow the view's offsets into range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interaction/line_editor.hpp"
#include "pipeline/step.hpp"

namespace vurn {

enum class Mode : std::uint8_t { Nav, Edit, Save, Search };

using StatusMessage = std::string;

struct Search {
    std::string query;  // empty: no search in force
    std::vector<std::size_t> matches;
    std::size_t current_match = 0;

    // What the matches were found in, so that a stream that grows is
    // searched only where it grew: the step, its stream and capture, and
    // how far (bytes, at a line start; and lines) the search has gone.
    std::uint64_t step_id = 0;
    Stream stream = Stream::Stdout;
    std::uint64_t capture = 0;
    std::size_t searched_bytes = 0;
    std::size_t searched_lines = 0;
    std::size_t looked_at = 0;  // bytes looked at for a line feed while the step runs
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
    bool wrap = false;
    bool jump_pending = false;  // scroll to the current match at the next frame
    Offset step_bar_offset = 0;
    Offset edit_offset = 0;
};

}  // namespace vurn
