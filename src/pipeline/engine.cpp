#include "pipeline/engine.hpp"

#include "pipeline/pipeline_text.hpp"

namespace vurn {

namespace {

void set_result(Step& step, std::optional<std::string> error) {
    step.error = std::move(error);
    step.dirty = false;
    step.shown_stream = step.error ? Stream::Stderr : Stream::Stdout;
}

void set_empty_result(Step& step, std::optional<std::string> error) {
    store_streams(step, {}, {});
    set_result(step, std::move(error));
}

// The nearest pinned step before `position`, or SIZE_MAX when there is none.
std::size_t pin_before(const std::vector<Step>& steps, std::size_t position) {
    for (std::size_t i = position; i-- > 0;) {
        if (steps[i].pinned) return i;
    }
    return SIZE_MAX;
}

// What computing the step at `position` runs: its whole prefix, or, after a
// pin, the commands after the pin reading the pinned step's stdout.
struct RunPlan {
    std::string text;
    std::size_t input = SIZE_MAX;  // the pinned step's position
};

RunPlan run_plan(const std::vector<Step>& steps, std::size_t position) {
    const std::size_t pin = pin_before(steps, position);
    if (pin == SIZE_MAX) return {pipeline_text(steps, 0, position)};
    return {pipeline_text(steps, pin + 1, position), pin};
}

// Settles the dirty steps up to `target` that need no shell, in order; the
// position of the first that needs one, if any. Every step before the one
// looked at is clean by then, a pinned one too, and a failed one fails the
// rest: so a pin that feeds a run has a result that holds.
std::optional<std::size_t> settle(std::vector<Step>& steps, std::size_t target) {
    const std::size_t last = std::min(target, steps.size() - 1);
    bool upstream_failed = false;
    for (std::size_t i = 0; i <= last; ++i) {
        Step& step = steps[i];
        if (!step.dirty) {
            upstream_failed = upstream_failed || step.error.has_value();
            continue;
        }
        if (upstream_failed) {
            set_empty_result(step, "upstream step failed");
            continue;
        }
        const RunPlan run = run_plan(steps, i);
        const std::string& text = run.text;
        if (text.empty() && run.input != SIZE_MAX) {
            // Nothing between the pin and this step: it shows the pinned
            // output, as a disabled step shows what comes before it.
            store_streams(step, steps[run.input].out, {});
            set_result(step, std::nullopt);
            continue;
        }
        if (text.empty()) {
            set_empty_result(step, std::nullopt);
            continue;
        }
        // The shell would read the text only up to the NUL, so it would run
        // something other than the command the screen shows.
        if (text.find('\0') != std::string::npos) {
            set_empty_result(step, "command holds a NUL byte");
            upstream_failed = true;
            continue;
        }
        return i;
    }
    return std::nullopt;
}

Step* find_step(std::vector<Step>& steps, std::uint64_t id, std::size_t& position) {
    const std::size_t at = position_of(steps, id);
    if (at == SIZE_MAX) return nullptr;
    position = at;
    return &steps[at];
}

// The run going is dropped, and its process is to be stopped.
void drop_active(RunQueue& queue, std::vector<Step>& steps, RunOrders& orders) {
    drop_run(queue, steps);
    orders.stop_active = true;
}

}  // namespace

Step* running_step(RunQueue& queue, std::vector<Step>& steps) {
    if (!queue.active) return nullptr;
    return find_step(steps, queue.active->step_id, queue.active->position);
}

void drop_run(RunQueue& queue, std::vector<Step>& steps) {
    if (!queue.active) return;
    std::size_t position = 0;
    if (Step* step = find_step(steps, queue.active->step_id, position)) {
        store_streams(*step, {}, {});
        step->streaming = false;
    }
    queue.active.reset();
}

RunOrders plan(RunQueue& queue, std::vector<Step>& steps) {
    RunOrders orders;
    if (queue.active) {
        const Step* step = running_step(queue, steps);
        if (!step || step->version != queue.active->version) drop_active(queue, steps, orders);
    }
    const std::optional<std::size_t> wanted = settle(steps, queue.target);
    if (queue.active) {
        if (!wanted || steps[*wanted].id == queue.active->step_id) return orders;
        // An earlier step needs the shell first; this one waits for later.
        drop_active(queue, steps, orders);
    }
    if (wanted && !queue.held) {
        Step& step = steps[*wanted];
        // The old result is let go before the run, not after it: a step that
        // writes hundreds of megabytes then never holds two results at once,
        // and its new bytes can reuse the old ones' memory.
        store_streams(step, {}, {});
        step.streaming = true;
        RunPlan run = run_plan(steps, *wanted);
        const std::uint64_t input_step = run.input == SIZE_MAX ? 0 : steps[run.input].id;
        queue.active = ActiveRun{step.id, step.version, *wanted, std::move(run.text), input_step};
        orders.start = queue.active;
    }
    return orders;
}

void finish_run(RunQueue& queue, std::vector<Step>& steps, const ProcessResult& outcome) {
    Step* step = running_step(queue, steps);
    if (step) step->streaming = false;
    if (step && step->version == queue.active->version) set_result(*step, error_text(outcome));
    queue.active.reset();
}

std::optional<std::string> error_text(const ProcessResult& outcome) {
    if (outcome.stopped == StopReason::Cancelled) return "cancelled";
    if (outcome.stopped == StopReason::OutputLimit) {
        return "output limit of " + std::to_string(k_output_limit >> 20) + " MiB reached";
    }
    switch (outcome.outcome) {
        case ProcessResult::Outcome::SpawnFailed:
            return "spawn failed: " + outcome.spawn_error;
        case ProcessResult::Outcome::Signaled:
            return describe_signal(outcome.signal);
        case ProcessResult::Outcome::Exited:
            if (outcome.exit_code == 0) return std::nullopt;
            return std::to_string(static_cast<std::int32_t>(outcome.exit_code));
    }
    return std::nullopt;
}

ProcessResult run_shell(const std::string& text, const RunWatch& watch, const Bytes* input) {
    if (!input) return run_captured({"sh", "-c", text}, watch);
    Bytes sealed = Bytes::shared("vurn-pinned");
    sealed.append(*input);
    RunWatch reading = watch;
    reading.stdin_memfd = sealed.seal();
    if (reading.stdin_memfd < 0) {
        ProcessResult failed;
        failed.spawn_error = "the pinned output could not be sealed";
        return failed;
    }
    return run_captured({"sh", "-c", text}, reading);
}

void run_steps_up_to(std::vector<Step>& steps, std::size_t last, const PipelineRunner& run) {
    RunQueue queue;
    queue.target = last;
    for (;;) {
        const RunOrders orders = plan(queue, steps);
        if (!orders.start) return;
        const std::uint64_t pin = orders.start->input_step;
        const Bytes* input = pin == 0 ? nullptr : &steps[position_of(steps, pin)].out;
        ProcessResult result = run(orders.start->position, orders.start->text, input);
        store_streams(steps[orders.start->position], std::move(result.out), std::move(result.err));
        finish_run(queue, steps, result);
    }
}

}  // namespace vurn
