// The escape to an interactive shell and back: the terminal is given to the
// shell on the normal screen, and on return every step is re-run up to the
// selected one.
#pragma once

#include "main/app.hpp"
#include "main/carry_out.hpp"
#include "platform/terminal.hpp"

namespace vurn {

TermError run_subshell(App& app, Terminal& terminal, const Runners& runners);

}  // namespace vurn
