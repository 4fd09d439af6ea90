// What --print writes at quit. A pipeline whose steps are still the ones it
// was cut into comes back as the text it came as, byte for byte: the join
// would rewrite its bars and blanks and drop its empty steps. Once a command
// or an enabled flag changed, it is the steps joined as the export joins
// them. Pins are no part of the pipeline and do not count.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pipeline/step.hpp"

namespace vurn {

struct StartingPipeline {
    struct StepState {
        std::string command;
        bool enabled;
        bool operator==(const StepState&) const = default;
    };
    std::string text;
    std::vector<StepState> steps;
};

// The text the run starts from (none: the empty line) and the steps cut
// from it.
StartingPipeline starting_pipeline(const std::optional<std::string>& text,
                                   const std::vector<Step>& steps);

// Whether `steps` still hold the commands and enabled flags they started with.
bool unedited(const StartingPipeline& start, const std::vector<Step>& steps);

std::string printed_pipeline(const StartingPipeline& start, const std::vector<Step>& steps);

}  // namespace vurn
