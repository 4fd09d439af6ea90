// The interactive run: builds the App, runs the first step, then loops
// drawing a frame and handling keys until the user quits or the terminal
// fails.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal.hpp"

namespace vurn {

// Returns the first terminal failure, or nothing when the user quit.
TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline);

}  // namespace vurn
