// Reads the command line: the informational options, and otherwise whether
// to print the pipeline at the end and the pipeline text, taken from a file
// named by the argument or from the argument itself. Touches no terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/version.hpp"

namespace vurn {

extern const std::string_view k_help_text;

struct CommandLine {
    enum class Action { Help, Version, ShellInit, Run };
    Action action = Action::Run;
    std::optional<std::string> pipeline;
    // On quit with q, the pipeline goes to standard output.
    bool print = false;
    // The shell --shell-init was asked about; empty when none was named.
    std::string shell;
};

// Only the first argument after the program name counts, past any --print:
// an option, "--" before the pipeline text itself, or a pipeline file or
// text.
CommandLine parse_command_line(int argc, const char* const* argv);

// The argument names a readable regular file: its first line that is neither
// blank nor a comment, or nothing when the file has none. The file is read
// in chunks, all of it: skipped lines have no bound, the chosen line one of
// 1 MiB, and the whole file must be valid UTF-8. Any other argument, a file
// that cannot be read, invalid text or a chosen line past the bound, gives
// the argument itself as the pipeline text.
std::optional<std::string> resolve_pipeline(const std::string& argument);

}  // namespace vurn
