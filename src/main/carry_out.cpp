#include "main/carry_out.hpp"

#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "pipeline/step_ops.hpp"

namespace vurn {

namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

LoopRequests carry_out(App& app, Effects effects, const Runners& runners) {
    std::vector<Step>& steps = app.steps;
    Session& session = app.session;
    LoopRequests requests;
    for (Effect& effect : effects) {
        std::visit(Overloaded{
                       [&](const InsertStep& e) { insert_empty_step(steps, e.position); },
                       [&](const DeleteStep& e) { delete_step(steps, e.position); },
                       [&](const SwapWithNext& e) { swap_with_next(steps, e.position); },
                       [&](const ToggleStep& e) { toggle_step(steps, e.position); },
                       [&](StoreCommand& e) { store_command(steps, e.position, std::move(e.command)); },
                       [&](const RecomputeStep& e) { mark_dirty(steps[e.position]); },
                       [&](const RecomputeAll&) { mark_dirty_from(steps, 0); },
                       [&](const SwitchStream& e) {
                           switch_shown_stream(steps[e.position]);
                           recompute_matches(session, steps);
                       },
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
                   },
                   effect);
        if (requests.quit) break;
    }
    return requests;
}

ProgramOutput program_output(const RunWatch& watch) {
    return [watch](const std::vector<std::string>& argv) -> std::optional<std::string> {
        const ProcessResult run = run_captured(argv, watch);
        const bool clean = run.outcome == ProcessResult::Outcome::Exited && run.exit_code == 0 &&
                           run.stopped == StopReason::None;
        if (!clean) return std::nullopt;
        return std::string(run.out.view());
    };
}

}  // namespace vurn
