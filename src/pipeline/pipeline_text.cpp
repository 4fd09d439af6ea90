/*
 * Rebuilds one line of text from a range of steps; a bar is added only between two kept commands,
 * so skipped steps leave no empty segment.
 */
#include "pipeline/pipeline_text.hpp"

#include "pipeline/step.hpp"
#include "platform/unicode.hpp"

namespace vurn {

std::string pipeline_text(const std::vector<Step>& steps, std::size_t first, std::size_t last) {
    std::string joined;
    for (std::size_t i = first; i <= last && i < steps.size(); ++i) {
        if (!steps[i].enabled) continue;
        const std::string_view command = trim(steps[i].command);
        if (command.empty()) continue;
        if (!joined.empty()) joined += " | ";
        joined += command;
    }
    return joined;
}

}  // namespace vurn
