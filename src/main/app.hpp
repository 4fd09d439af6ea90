// The state of the interactive run, by owner: the pipeline (steps and their
// results), the interaction session and the view. Only the main loop holds
// all three together; every other layer gets the parts it needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "interaction/session.hpp"
#include "pipeline/step.hpp"
#include "pipeline/steps_input.hpp"

namespace vurn {

struct App {
    std::vector<Step> steps;
    StepsInput input;
    Session session;
    View view;
};

inline App make_app(const std::optional<std::string>& pipeline) {
    App app;
    app.steps = build_steps(pipeline);
    return app;
}

}  // namespace vurn
