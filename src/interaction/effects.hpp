// What a key asks of the rest of the program, as plain values: the key
// handler only reads the pipeline and returns these in order; the main loop
// carries them out (changes the steps, runs them, writes files, opens the
// shell, quits).
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "pipeline/step.hpp"

namespace vurn {

// Changes of the pipeline.
struct InsertStep {
    std::size_t position;  // the new empty step's place
};
struct DeleteStep {
    std::size_t position;
};
struct SwapWithNext {
    std::size_t position;  // exchanged with position + 1
};
struct ToggleStep {
    std::size_t position;
};
// Pins the step or unpins it; runs and marks nothing.
struct TogglePin {
    std::size_t position;
};
struct StoreCommand {
    std::size_t position;
    std::string command;
};
struct RecomputeStep {
    std::size_t position;
};
struct RecomputeAll {};
// Flips the step's shown stream, then searches it without jumping.
struct SwitchStream {
    std::size_t position;
};

// Brings every step up to `last` up to date, then searches again.
struct RunUpTo {
    std::size_t last;
};

struct SaveToFile {
    std::size_t position;
    Stream stream;
    std::string path;
};
struct ExportPipeline {};
// Tab in the Edit prompt: completes the word around the cursor.
struct CompleteWord {};
struct OpenShell {};
// Ctrl+C: cancels the run going, or quits when there is none.
struct Interrupt {};
struct Quit {};

using Effect = std::variant<InsertStep, DeleteStep, SwapWithNext, ToggleStep, TogglePin,
                            StoreCommand, RecomputeStep, RecomputeAll, SwitchStream, RunUpTo,
                            SaveToFile, ExportPipeline, CompleteWord, OpenShell, Interrupt, Quit>;
using Effects = std::vector<Effect>;

// Makes a change of the pipeline to the steps; false, and nothing done, for
// an effect that is no such change. A command stored is moved out of the
// effect.
bool change_steps(std::vector<Step>& steps, Effect& effect);

}  // namespace vurn
