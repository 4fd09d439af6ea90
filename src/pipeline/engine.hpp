// Brings the cached results of the steps up to date by running each dirty
// step's prefix pipeline through `sh -c`. Failures become the steps' error
// texts; nothing here writes to the screen or the status line.
#pragma once

#include <cstddef>

namespace vurn {

struct App;

// Afterwards every step up to `last` (clamped to the last step) is clean;
// later steps are untouched. Ends by recomputing the search matches.
void compute_upto(App& app, std::size_t last);

}  // namespace vurn
