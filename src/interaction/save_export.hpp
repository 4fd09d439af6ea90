// Getting results out: saving a step's captured stream to a file the user
// names, and exporting the whole pipeline as a small shell script. The
// prompt's transitions only ask for the write; the main loop carries it out
// with save_to_file and export_to_file, whose outcome is a status message.
// Nothing here stops the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interaction/effects.hpp"
#include "interaction/session.hpp"
#include "pipeline/step.hpp"

namespace vurn {

inline constexpr std::string_view k_export_file = "vurn-export.sh";

// Save mode for the selected step's stream, with a suggested file name.
void begin_save(Session& session, Stream stream);
// Enter in Save: back to Nav, asking for the write unless the name is blank.
void finish_save(Session& session, Effects& effects);
void cancel_save(Session& session);

// While the step's run goes on, what is written is what it has brought so
// far, and the message says so.
StatusMessage save_to_file(const Step& step, std::size_t position, Stream stream, const std::string& path);

// The messages of a save, for one that is written in parts.
StatusMessage saved_message(std::size_t bytes, Stream stream, std::size_t position, const std::string& path,
                            bool still_running);
StatusMessage save_failed_message(const std::string& error);
StatusMessage saving_message(std::size_t written, std::size_t total, const std::string& path);
StatusMessage export_to_file(const std::vector<Step>& steps);

// The first enabled step whose command holds a NUL byte, which no shell can
// run as written: the export writes no script then, nor --print a line.
std::optional<std::size_t> step_with_nul(const std::vector<Step>& steps);

}  // namespace vurn
