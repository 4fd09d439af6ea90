// Tab completion of the word around the cursor in the Edit prompt: command
// names in command position, file names elsewhere, with the candidates
// answered by bash's compgen. The word travels to bash as an argument and
// is never pasted into its script.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interaction/session.hpp"
#include "platform/process.hpp"

namespace vurn {

// Runs a program with these arguments (argv[0] looked up on PATH) and gives
// its standard output when it ended with exit code 0, or nothing.
using ProgramOutput = std::function<std::optional<std::string>(const std::vector<std::string>& argv)>;

// Runs the program for real, captured and watched as `watch` says (so that
// Ctrl+C stops it).
ProgramOutput captured_output(const RunWatch& watch);

// The bash command line that lists the candidates of `word`.
std::vector<std::string> compgen_command(const std::string& word, bool command_position);

// Tab in the Edit prompt: completes the word around the cursor of the
// session's editor from what `run` gives for compgen_command, and says what
// it did in the status message.
void complete_word(Session& session, const ProgramOutput& run);

// Quotes a text for a POSIX shell unless it is made only of alphanumerics
// and "/._-+@:%,".
std::string shell_quote(std::string_view text);

// Where the word around the cursor lies, in characters.
struct WordSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool command_position = true;
};
WordSpan word_at_cursor(std::u32string_view chars, std::size_t cursor);

// The non-empty lines of compgen's output, in the order printed.
std::vector<std::string> candidate_lines(std::string_view output);

std::string common_prefix(const std::vector<std::string>& candidates);

}  // namespace vurn
