// The interactive run: builds the App, runs the first step, then loops
// until the user quits or the terminal fails, waiting on the terminal, the
// running step and the timers together: keys act at once, a run's bytes
// stream into the pane, frames are drawn when something changed.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal.hpp"

namespace vurn {

// Returns the first terminal failure, or nothing when the user quit. With
// `input` (a descriptor other than the terminal's), the data read from it
// is the standard input of every run.
TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline, int input = -1);

}  // namespace vurn
