// Carries out what a key asked for: changes of the steps, runs, files, the
// completion, in the order given. Opening the shell and quitting are left
// to the loop, which does them after the next frame.
#pragma once

#include "interaction/completion.hpp"
#include "interaction/effects.hpp"
#include "main/app.hpp"
#include "pipeline/engine.hpp"

namespace vurn {

// How steps and programs are run for the effects.
struct Runners {
    PipelineRunner pipeline;  // a step's prefix pipeline
    ProgramOutput program;    // bash for the completion
};

struct LoopRequests {
    bool quit = false;
    bool open_shell = false;
};

// Effects after a Quit are not carried out.
LoopRequests carry_out(App& app, Effects effects, const Runners& runners);

}  // namespace vurn
