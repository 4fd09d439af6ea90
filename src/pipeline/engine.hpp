// Brings the cached results of the steps up to date by running each dirty
// step's prefix pipeline through `sh -c`. Failures become the steps' error
// texts; nothing here knows of a screen, a status line or a search.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/step.hpp"
#include "platform/process.hpp"

namespace vurn {

// Runs one step's prefix pipeline text (the step is at `position`) and gives
// what came of it.
using PipelineRunner = std::function<ProcessResult(std::size_t position, const std::string& text)>;

// `sh -c text`, captured, watched as `watch` says.
ProcessResult run_shell(const std::string& text, const RunWatch& watch = {});

// Afterwards every step up to `last` (clamped to the last step) is clean;
// later steps are untouched. A dirty step after a failed one fails with
// "upstream step failed" without running anything.
void run_steps_up_to(std::vector<Step>& steps, std::size_t last, const PipelineRunner& run);

}  // namespace vurn
