// The operations the user's keys apply to the list of steps. Each changes
// the steps or the selection, marks dirty what may no longer hold, and runs
// the pipeline up to the selected step.
#pragma once

#include <cstddef>

namespace vurn {

struct App;

void mark_dirty_from(App& app, std::size_t position);

void select_step(App& app, std::size_t target);
void begin_edit(App& app);
void commit_edit(App& app);
void insert_step_after(App& app);
void insert_step_before(App& app);
void delete_step(App& app);
void move_step_left(App& app);
void move_step_right(App& app);
void toggle_step(App& app);
void recompute_selected(App& app);
void recompute_all(App& app);

}  // namespace vurn
