#include "pipeline/engine.hpp"

#include "interaction/search.hpp"
#include "main/app.hpp"
#include "pipeline/pipeline_text.hpp"
#include "platform/process.hpp"

namespace vurn {

namespace {

void set_result(Step& step, std::string out, std::string err, std::optional<std::string> error) {
    store_streams(step, std::move(out), std::move(err));
    step.error = std::move(error);
    step.dirty = false;
    step.shown_stream = step.error ? Stream::Stderr : Stream::Stdout;
}

std::optional<std::string> error_text(const ProcessResult& run) {
    switch (run.outcome) {
        case ProcessResult::Outcome::SpawnFailed:
            return "spawn failed: " + run.spawn_error;
        case ProcessResult::Outcome::Signaled:
            return describe_signal(run.signal);
        case ProcessResult::Outcome::Exited:
            if (run.exit_code == 0) return std::nullopt;
            return std::to_string(static_cast<std::int32_t>(run.exit_code));
    }
    return std::nullopt;
}

void run_step(std::vector<Step>& steps, std::size_t i) {
    const std::string text = pipeline_text(steps, 0, i);
    if (text.empty()) {
        set_result(steps[i], {}, {}, std::nullopt);
        return;
    }
    ProcessResult run = run_captured({"sh", "-c", text});
    std::optional<std::string> error = error_text(run);
    set_result(steps[i], std::move(run.out), std::move(run.err), std::move(error));
}

}  // namespace

void compute_upto(App& app, std::size_t last) {
    std::vector<Step>& steps = app.steps;
    if (last >= steps.size()) last = steps.size() - 1;
    bool upstream_failed = false;
    for (std::size_t i = 0; i <= last; ++i) {
        Step& step = steps[i];
        if (!step.dirty) {
            upstream_failed = upstream_failed || step.error.has_value();
            continue;
        }
        if (upstream_failed) {
            set_result(step, {}, {}, "upstream step failed");
            continue;
        }
        run_step(steps, i);
        upstream_failed = step.error.has_value();
    }
    recompute_matches(app);
}

}  // namespace vurn
