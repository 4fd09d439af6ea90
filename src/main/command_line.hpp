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
// only up to that line, within a bound (1 MiB); the bytes read up to it must
// be valid UTF-8. Any other argument, a file that cannot be read, invalid
// text or no such line within the bound, gives the argument itself as the
// pipeline text.
std::optional<std::string> resolve_pipeline(const std::string& argument);

// The first line of `content` that, trimmed, is neither empty nor begins
// with "#".
std::optional<std::string> first_pipeline_line(std::string_view content);

}  // namespace vurn
