// Carries out what a key asked for: changes of the steps, runs, files, the
// completion, in the order given. Opening the shell and quitting are left
// to the loop, which does them after the next frame.
#pragma once

#include "interaction/completion.hpp"
#include "interaction/effects.hpp"
#include "main/app.hpp"
#include "pipeline/engine.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vurn {

// How steps and programs are run for the effects: live, while the loop
// goes on, or each to its end at once (tests).
struct Runners {
    // Brings every step up to `last` up to date (or starts doing so).
    std::function<void(std::vector<Step>&, std::size_t last)> run_up_to;
    // After a change of the steps: stops the run it made obsolete and starts
    // what is now needed. Nothing for runs done at once.
    std::function<void(std::vector<Step>&)> replan = [](std::vector<Step>&) {};
    // Ctrl+C: cancels the run going; false when none was going.
    std::function<bool(std::vector<Step>&)> cancel = [](std::vector<Step>&) { return false; };
    // Ctrl+C with no run going: the status that holds it back when it was
    // meant for a run that had just ended, or none to quit.
    std::function<std::optional<std::string>()> hold_back_interrupt = [] {
        return std::optional<std::string>();
    };
    // Takes a save to be written in parts while the loop goes on; false when
    // it is to be written at once.
    std::function<bool(App&, const SaveToFile&)> save_in_parts = [](App&, const SaveToFile&) { return false; };
    ProgramOutput program;  // bash for the completion
};

// Every run to its end at once, through `run`.
Runners runners_at_once(const PipelineRunner& run, ProgramOutput program);

struct LoopRequests {
    bool quit = false;
    // The quit came from Ctrl+C, not q: the edits are abandoned.
    bool abandon = false;
    bool open_shell = false;
};

// Effects after a Quit are not carried out.
LoopRequests carry_out(App& app, Effects effects, const Runners& runners);

}  // namespace vurn
