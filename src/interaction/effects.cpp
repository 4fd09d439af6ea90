/*
 * Applies the pipeline-changing effects to the steps and tells the caller, by its result, which
 * effects are left for it to carry out.
 */
#include "interaction/effects.hpp"

#include "pipeline/step_ops.hpp"
#include "platform/overloaded.hpp"

namespace vurn {

// The range of steps[e.position] is not checked, so effects must arrive in the order they were
// made: a StoreCommand may name the step that an InsertStep before it created.
bool change_steps(std::vector<Step>& steps, Effect& effect) {
    return std::visit(
        Overloaded{
            [&](const InsertStep& e) { return insert_empty_step(steps, e.position), true; },
            [&](const DeleteStep& e) { return delete_step(steps, e.position), true; },
            [&](const SwapWithNext& e) { return swap_with_next(steps, e.position), true; },
            [&](const ToggleStep& e) { return toggle_step(steps, e.position), true; },
            [&](const TogglePin& e) { return toggle_pin(steps, e.position), true; },
            [&](StoreCommand& e) {
                // Leaves e.command moved from, so an effect is applied once.
                return store_command(steps, e.position, std::move(e.command)), true;
            },
            [&](const RecomputeStep& e) { return mark_dirty(steps[e.position]), true; },
            [&](const RecomputeAll&) { return mark_dirty_from(steps, 0), true; },
            [&](const SwitchStream& e) { return switch_shown_stream(steps[e.position]), true; },
            [](const auto&) { return false; },
        },
        effect);
}

}  // namespace vurn
