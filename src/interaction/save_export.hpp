// Getting results out: saving a step's captured stream to a file the user
// names, and exporting the whole pipeline as a small shell script. Both
// report through the status line and never stop the program.
#pragma once

#include <string_view>

#include "pipeline/step.hpp"

namespace vurn {

struct App;

inline constexpr std::string_view k_export_file = "vurn-export.sh";

void begin_save(App& app, Stream stream);
void finish_save(App& app);
void cancel_save(App& app);
void export_pipeline(App& app);

}  // namespace vurn
