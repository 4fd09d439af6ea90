/*
 * Applies a list of effects in order to the steps and the session, and reports what is left for
 * the loop to do. Each effect is offered to change_steps first; those it does not take go to a
 * visitor that calls the runners or sets the status. A replan is owed after a change until a run
 * settles it.
 */
#include "main/carry_out.hpp"

#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "platform/overloaded.hpp"

namespace vurn {

LoopRequests carry_out(App& app, Effects effects, const Runners& runners) {
    std::vector<Step>& steps = app.steps;
    Session& session = app.session;
    LoopRequests requests;
    bool steps_changed = false;
    for (Effect& effect : effects) {
        if (change_steps(steps, effect)) {
            steps_changed = true;
            // A stream of another choice is searched again, as a run would be.
            if (std::holds_alternative<SwitchStream>(effect)) recompute_matches(session);
            continue;
        }
        std::visit(Overloaded{
                       [&](const RunUpTo& e) {
                           runners.run_up_to(steps, e.last);
                           // The run has taken in the changes so far; only a later change in the
                           // same list makes a replan due again.
                           steps_changed = false;
                           recompute_matches(session);
                       },
                       [&](const SaveToFile& e) {
                           // The return leaves only this lambda: the next effect still has its
                           // turn, and the status is not set here.
                           if (runners.save_in_parts(app, e)) return;
                           session.status = save_to_file(steps[e.position], e.position, e.stream, e.path);
                       },
                       [&](const ExportPipeline&) { session.status = export_to_file(steps); },
                       [&](const CompleteWord&) { complete_word(session, runners.program); },
                       [&](const OpenShell&) { requests.open_shell = true; },
                       [&](const Interrupt&) {
                           // Tried in order: cancel a run, then show why the interrupt is held
                           // back, and quit only when neither applies.
                           if (runners.cancel(steps)) return;
                           if (std::optional<std::string> held = runners.hold_back_interrupt()) {
                               session.status = std::move(held);
                           } else {
                               requests.quit = true;
                           }
                       },
                       [&](const Quit&) { requests.quit = true; },
                       [](const auto&) {},
                   },
                   effect);
        // A quit by Ctrl+C throws the edits away; one by q keeps them.
        if (requests.quit && std::holds_alternative<Interrupt>(effect)) requests.abandon = true;
        if (requests.quit) break;
    }
    // A change with no run asked for may still end a run it made obsolete.
    if (steps_changed) runners.replan(steps);
    return requests;
}

Runners runners_at_once(const PipelineRunner& run, ProgramOutput program) {
    Runners runners;
    // Copies `run`, as the runners can outlive what the reference names. The hooks not set here
    // keep their defaults, so an Interrupt quits at once.
    runners.run_up_to = [run](std::vector<Step>& steps, std::size_t last) { run_steps_up_to(steps, last, run); };
    runners.program = std::move(program);
    return runners;
}

}  // namespace vurn
