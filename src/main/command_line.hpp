// Reads the command line: the two informational options, and otherwise the
// pipeline text, taken from a file named by the argument or from the
// argument itself. Touches no terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vurn {

extern const std::string_view k_version;
extern const std::string_view k_help_text;

struct CommandLine {
    enum class Action { Help, Version, Run };
    Action action = Action::Run;
    std::optional<std::string> pipeline;
};

// Only the first argument after the program name counts.
CommandLine parse_command_line(int argc, const char* const* argv);

// The argument names a readable regular file of valid UTF-8: its first line
// that is neither blank nor a comment, or nothing when there is none.
// Any other argument is the pipeline text itself.
std::optional<std::string> resolve_pipeline(const std::string& argument);

// The first line of `content` that, trimmed, is neither empty nor begins
// with "#".
std::optional<std::string> first_pipeline_line(std::string_view content);

}  // namespace vurn
