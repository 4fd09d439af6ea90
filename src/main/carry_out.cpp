#include "main/carry_out.hpp"

#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "platform/overloaded.hpp"

namespace vurn {

LoopRequests carry_out(App& app, Effects effects, const Runners& runners) {
    std::vector<Step>& steps = app.steps;
    Session& session = app.session;
    LoopRequests requests;
    for (Effect& effect : effects) {
        if (change_steps(steps, effect)) {
            // A stream of another choice is searched again, as a run would be.
            if (std::holds_alternative<SwitchStream>(effect)) recompute_matches(session, steps);
            continue;
        }
        std::visit(Overloaded{
                       [&](const RunUpTo& e) {
                           run_steps_up_to(steps, e.last, runners.pipeline);
                           recompute_matches(session, steps);
                       },
                       [&](const SaveToFile& e) {
                           session.status = save_to_file(steps[e.position], e.position, e.stream, e.path);
                       },
                       [&](const ExportPipeline&) { session.status = export_to_file(steps); },
                       [&](const CompleteWord&) { complete_word(session, runners.program); },
                       [&](const OpenShell&) { requests.open_shell = true; },
                       [&](const Quit&) { requests.quit = true; },
                       [](const auto&) {},
                   },
                   effect);
        if (requests.quit) break;
    }
    return requests;
}

}  // namespace vurn
