// Brings the cached results of the steps up to date by running each dirty
// step's prefix pipeline through `sh -c`, one run at a time and in order.
// After a pinned step, a run starts from the step after the pin instead, and
// reads the pinned step's captured stdout as its standard input.
// The engine itself starts no process: it keeps the work list (which steps
// are wanted, which run is going) and says what to start and stop; whoever
// runs the shells pours their bytes into the step and reports the end.
// Failures become the steps' error texts; nothing here knows of a screen,
// a status line or a search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/step.hpp"
#include "platform/process.hpp"

namespace vurn {

// The run in progress, as the engine knows it.
struct ActiveRun {
    std::uint64_t step_id = 0;
    std::uint64_t version = 0;  // the step's version when the run started
    std::size_t position = 0;   // where the step stood when last looked at
    std::string text;           // the prefix pipeline being run
    // The pinned step whose stdout the run reads from its first byte; 0 for
    // the steps' own input.
    std::uint64_t input_step = 0;
};

// The engine's work list: every step up to `target` is wanted up to date.
// While `held`, no run starts (the steps' input is still being read).
struct RunQueue {
    std::size_t target = 0;
    std::optional<ActiveRun> active;
    bool held = false;
};

// What must happen to processes after a plan.
struct RunOrders {
    // The run going is no longer wanted: stop its process. Its partial
    // result is gone already and its step stays dirty.
    bool stop_active = false;
    // Start this run; its step's old result is let go already, so the new
    // bytes can go straight into the step.
    std::optional<ActiveRun> start;
};

// After any change of the steps or of the target. Settles, in order, the
// dirty steps up to the target that need no shell (after a failed step:
// "upstream step failed"; nothing to run: empty; a NUL byte: an error),
// until the first one that needs a shell, and says which run to start or
// stop for it. A run that is still wanted goes on: its step was not marked
// dirty again since it started and no earlier step waits for the shell. A
// run past the target goes on too.
RunOrders plan(RunQueue& queue, std::vector<Step>& steps);

// The run going, if any, is dropped: its partial result goes and its step
// stays dirty, to run again when wanted.
void drop_run(RunQueue& queue, std::vector<Step>& steps);

// The step of the run going, or null when there is none (or it is gone).
Step* running_step(RunQueue& queue, std::vector<Step>& steps);

// The run going has ended as `outcome` says (its bytes are in its step
// already): the step is clean, failed when the outcome is an error. Plan
// again afterwards.
void finish_run(RunQueue& queue, std::vector<Step>& steps, const ProcessResult& outcome);

// The error text of a run's outcome, or none for a clean exit.
std::optional<std::string> error_text(const ProcessResult& outcome);

// Runs one step's pipeline text (the step is at `position`) to its end and
// gives what came of it, bytes included. `input` is the pinned output the
// run reads, or null for the steps' own input.
using PipelineRunner =
    std::function<ProcessResult(std::size_t position, const std::string& text, const Bytes* input)>;

// `sh -c text`, captured, watched as `watch` says; reading `input` when
// given (a sealed copy of it: a run waited for has no loop to feed a pipe).
ProcessResult run_shell(const std::string& text, const RunWatch& watch = {},
                        const Bytes* input = nullptr);

// The whole work list at once, each run to its end before the next: every
// step up to `last` (clamped to the last step) is clean afterwards.
void run_steps_up_to(std::vector<Step>& steps, std::size_t last, const PipelineRunner& run);

}  // namespace vurn
