// The interactive run: builds the App, runs the first step, then loops
// until the user quits or the terminal fails, waiting on the terminal, the
// running step and the timers together: keys act at once, a run's bytes
// stream into the pane, frames are drawn when something changed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/terminal.hpp"

namespace vurn {

// How the user left the run.
struct RunEnd {
    // By Ctrl+C rather than q.
    bool abandoned = false;
    // What --print writes: the text started from while no step changed,
    // otherwise the enabled, non-empty steps joined as the export joins them.
    std::string pipeline;
    // When that text holds a NUL byte, the first step holding one.
    std::optional<std::size_t> step_with_nul;
};

// Returns the first terminal failure, or nothing when the user quit, and
// then fills `end` when given. With `input` (a descriptor other than the
// terminal's), the data read from it is the standard input of every run.
TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline, int input = -1,
                  RunEnd* end = nullptr);

}  // namespace vurn
