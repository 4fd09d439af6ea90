// The changes the user's keys make to the list of steps. Each changes the
// steps and marks dirty what may no longer hold; running them again is the
// caller's next move. Knows nothing of the selection or the screen.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pipeline/step.hpp"

namespace vurn {

// The step's result is stale: dirty, and its error gone with it, and its
// version moves on. The old bytes stay until it is run again.
void mark_dirty(Step& step);
void mark_dirty_from(std::vector<Step>& steps, std::size_t position);

// A new empty step at `position`; the steps from there on move one place
// right with their results, and nothing else becomes dirty.
void insert_empty_step(std::vector<Step>& steps, std::size_t position);

// Removes the step (its pin goes with it), or empties and unpins it when it
// is the only one, and marks dirty the step that takes its place and all
// after it.
void delete_step(std::vector<Step>& steps, std::size_t position);
// Where the selection goes when the step at `position` of `count` steps is
// deleted: the same place, or the last step when it fell off the end.
std::size_t position_after_delete(std::size_t count, std::size_t position);

// Exchanges the whole steps at `low` and low + 1, results and all, and
// marks dirty from `low`.
void swap_with_next(std::vector<Step>& steps, std::size_t low);

void toggle_step(std::vector<Step>& steps, std::size_t position);

// Pins the step, or unpins it. Marks nothing dirty: a pin only changes how
// the dirty steps after it are computed from now on.
void toggle_pin(std::vector<Step>& steps, std::size_t position);

// Stores the command as typed; when it differs from the old one, the step
// and every later one are marked dirty.
void store_command(std::vector<Step>& steps, std::size_t position, std::string command);

// Flips the stream shown for the step until it is run again.
void switch_shown_stream(Step& step);

}  // namespace vurn
