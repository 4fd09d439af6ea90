/*
 * Keeps the starting text beside a copy of the steps' commands and enabled flags, then compares
 * that copy with the current steps to choose between the kept text and a new join.
 */
#include "main/printed_pipeline.hpp"

#include "pipeline/pipeline_text.hpp"

namespace vurn {

namespace {

StartingPipeline::StepState state_of(const Step& step) { return {step.command, step.enabled}; }

}  // namespace

StartingPipeline starting_pipeline(const std::optional<std::string>& text,
                                   const std::vector<Step>& steps) {
    StartingPipeline start{text.value_or(""), {}};
    start.steps.reserve(steps.size());
    for (const Step& step : steps) start.steps.push_back(state_of(step));
    return start;
}

bool unedited(const StartingPipeline& start, const std::vector<Step>& steps) {
    // The sizes must match before the loop, which indexes start.steps by positions in steps and
    // would run past its end after an added step.
    if (steps.size() != start.steps.size()) return false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!(state_of(steps[i]) == start.steps[i])) return false;
    }
    return true;
}

std::string printed_pipeline(const StartingPipeline& start, const std::vector<Step>& steps) {
    if (unedited(start, steps)) return start.text;
    return pipeline_text(steps, 0, steps.size());
}

}  // namespace vurn
