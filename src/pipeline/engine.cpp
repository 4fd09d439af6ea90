#include "pipeline/engine.hpp"

#include "pipeline/pipeline_text.hpp"

namespace vurn {

namespace {

void set_result(Step& step, Bytes out, Bytes err, std::optional<std::string> error) {
    store_streams(step, std::move(out), std::move(err));
    step.error = std::move(error);
    step.dirty = false;
    step.shown_stream = step.error ? Stream::Stderr : Stream::Stdout;
}

std::optional<std::string> error_text(const ProcessResult& run) {
    if (run.stopped == StopReason::Cancelled) return "cancelled";
    if (run.stopped == StopReason::OutputLimit) {
        return "output limit of " + std::to_string(k_output_limit >> 20) + " MiB reached";
    }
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

void run_step(std::vector<Step>& steps, std::size_t i, const PipelineRunner& run) {
    const std::string text = pipeline_text(steps, 0, i);
    if (text.empty()) {
        set_result(steps[i], {}, {}, std::nullopt);
        return;
    }
    // The shell would read the text only up to the NUL, so it would run
    // something other than the command the screen shows.
    if (text.find('\0') != std::string::npos) {
        set_result(steps[i], {}, {}, "command holds a NUL byte");
        return;
    }
    // The old result is let go before the run, not after it: a step that
    // writes hundreds of megabytes then never holds two results at once,
    // and its new bytes can reuse the old ones' memory.
    store_streams(steps[i], {}, {});
    ProcessResult result = run(i, text);
    std::optional<std::string> error = error_text(result);
    set_result(steps[i], std::move(result.out), std::move(result.err), std::move(error));
}

}  // namespace

ProcessResult run_shell(const std::string& text, const RunWatch& watch) {
    return run_captured({"sh", "-c", text}, watch);
}

void run_steps_up_to(std::vector<Step>& steps, std::size_t last, const PipelineRunner& run) {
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
        run_step(steps, i, run);
        upstream_failed = step.error.has_value();
    }
}

}  // namespace vurn
