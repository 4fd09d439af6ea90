/*
 * Applies the edits to the step list in place. Deleting, swapping, toggling and changing a command
 * mark dirty from the lowest place they touch, since later results build on earlier steps;
 * inserting and pinning do not. No position is checked, so the caller must pass one that fits the
 * list.
 */
#include "pipeline/step_ops.hpp"

#include <utility>

namespace vurn {

void mark_dirty(Step& step) {
    step.dirty = true;
    step.error.reset();
    ++step.version;
}

void mark_dirty_from(std::vector<Step>& steps, std::size_t position) {
    for (std::size_t i = position; i < steps.size(); ++i) mark_dirty(steps[i]);
}

void insert_empty_step(std::vector<Step>& steps, std::size_t position) {
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(position), new_step(""));
}

void delete_step(std::vector<Step>& steps, std::size_t position) {
    if (steps.size() >= 2) {
        steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(position));
        // The erase has already made the list shorter, so the old count is size() + 1. Deleting
        // position 2 of 3 gives 1: the new last step is marked although it did not move.
        mark_dirty_from(steps, position_after_delete(steps.size() + 1, position));
    } else {
        steps[0].command.clear();
        steps[0].pinned = false;
        mark_dirty(steps[0]);
    }
}

std::size_t position_after_delete(std::size_t count, std::size_t position) {
    if (count < 2) return 0;
    return position + 1 == count ? count - 2 : position;
}

void swap_with_next(std::vector<Step>& steps, std::size_t low) {
    std::swap(steps[low], steps[low + 1]);
    mark_dirty_from(steps, low);
}

void toggle_step(std::vector<Step>& steps, std::size_t position) {
    steps[position].enabled = !steps[position].enabled;
    mark_dirty_from(steps, position);
}

void toggle_pin(std::vector<Step>& steps, std::size_t position) {
    steps[position].pinned = !steps[position].pinned;
}

void store_command(std::vector<Step>& steps, std::size_t position, std::string command) {
    Step& step = steps[position];
    // Compared before the move below, which leaves `command` without a known value.
    const bool changed = command != step.command;
    step.command = std::move(command);
    if (changed) mark_dirty_from(steps, position);
}

void switch_shown_stream(Step& step) {
    step.shown_stream = step.shown_stream == Stream::Stdout ? Stream::Stderr : Stream::Stdout;
}

}  // namespace vurn
