/*
 * Turns the program's arguments into an action, a print flag and an optional pipeline text.
 * parse_command_line goes on to a further argument only past --print; a plain argument is handed
 * to resolve_pipeline, which takes the text from a file of that name or gives the argument back.
 */
#include "main/command_line.hpp"

#include "main/pipeline_file.hpp"
#include "platform/files.hpp"

namespace vurn {

// A test counts the 56 line ends and compares the opening words and the last line, so an added or
// dropped line needs a new count there.
const std::string_view k_help_text =
    "VURN — terminal workbench for shell pipelines, with visualization of each step\n"
    "\n"
    "USAGE:\n"
    "    vurn [OPTIONS] [PIPELINE | FILE]\n"
    "\n"
    "ARGS:\n"
    "    <PIPELINE>    A shell pipeline string, e.g. \"ls | grep txt | sort\"\n"
    "    <FILE>        Path to a file whose first line is used as the pipeline\n"
    "\n"
    "OPTIONS:\n"
    "    -h, --help       Print this help message and exit\n"
    "    -V, --version    Print version information and exit\n"
    "    -p, --print      On quit with q, print the pipeline to standard output\n"
    "    --shell-init SH  Print the key binding for SH (bash, zsh or fish) and exit\n"
    "    --               Take the next argument as the pipeline, never as a file\n"
    "\n"
    "NAVIGATION MODE:\n"
    "    ← / →            Move between steps\n"
    "    Ctrl+← / Ctrl+→  Move the current step left / right in the pipeline\n"
    "    e / Enter        Enter edit mode\n"
    "    a / |            Insert a new step after the current one\n"
    "    i                Insert a new step before the current one\n"
    "    d                Delete the current step\n"
    "    -                Enable / Disable current step\n"
    "    p                Pin / unpin current step (later steps reuse its output)\n"
    "    r / R            Recompute current step / all steps\n"
    "    u                Toggle output wrapping\n"
    "    /                Search output (highlights matches)\n"
    "    n / N            Jump to next / previous match\n"
    "    j/k, ↑/↓         Scroll output vertically\n"
    "    h/l              Scroll output horizontally\n"
    "    g / G            Jump to top / bottom of output\n"
    "    o                Switch stdout / stderr view for the current step\n"
    "                     (default: stdout on success, stderr on error)\n"
    "    s / S            Save output / stderr of the current step to file\n"
    "    x                Export pipeline to ./vurn-export.sh\n"
    "    b                Spawn a subshell, then resume here when exit\n"
    "    q, Ctrl+C        Quit VURN\n"
    "\n"
    "EDIT MODE:\n"
    "    Enter            Execute the step and return to navigation\n"
    "    ESC              Cancel edition\n"
    "    Tab              Complete command (first word) or filename\n"
    "    ← / →            Move cursor\n"
    "    Ctrl+← / Ctrl+→  Move by word\n"
    "    Ctrl+W           Delete previous word\n"
    "    Ctrl+U           Delete to start of line\n"
    "    Ctrl+A / Ctrl+E  Move to start / end of line\n"
    "\n"
    "SEARCH MODE:\n"
    "    type             Live search (case-insensitive substring)\n"
    "    Enter            Accept search, keep highlights\n"
    "    ESC              Cancel search and clear highlights\n"
    "    Ctrl+U           Clear query\n"
    "    Ctrl+A / Ctrl+E  Move to start / end of query\n"
    "    ← / →            Move cursor\n";

// `-p ls` sets `print` and then takes ls; in `ls -p` the loop has ended before -p is seen. With no
// argument left `pipeline` holds no value, which differs from an empty argument: that one becomes
// the text "".
CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine result;
    // The informational options answer only before any pipeline; --print
    // may come first and leaves the next argument to be looked at.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version" || argument == "-V") {
            result.action = CommandLine::Action::Version;
        } else if (argument == "--help" || argument == "-h") {
            result.action = CommandLine::Action::Help;
        } else if (argument == "--shell-init") {
            result.action = CommandLine::Action::ShellInit;
            // A missing name is not treated as a failure here: `shell` stays empty, which the
            // caller can tell.
            if (i + 1 < argc) result.shell = argv[i + 1];
        } else if (argument == "--print" || argument == "-p") {
            result.print = true;
            // The only branch that does not reach the break below.
            continue;
        } else if (argument == "--") {
            // Whatever follows is the text itself, even a file's name.
            if (i + 1 < argc) result.pipeline = argv[i + 1];
        } else {
            // May yield no value: a file with nothing but comments leaves `pipeline` as if no
            // argument had been given.
            result.pipeline = resolve_pipeline(std::string(argument));
        }
        break;
    }
    return result;
}

std::optional<std::string> resolve_pipeline(const std::string& argument) {
    // Directories, missing names and ordinary pipeline text stop here and are taken as they stand.
    if (file_kind(argument) != FileKind::Regular) return argument;
    // The whole file streams past: the chosen line is kept, the rest only
    // checked, so that neither a huge file nor a sparse one costs memory.
    PipelineFileScan scan;
    // Both callbacks work on the one `scan`, so what is known of a line carries over from chunk to
    // chunk.
    const bool read = read_file_chunks(
        argument, [&scan](std::string_view chunk) { return scan_pipeline_file(scan, chunk); },
        [&scan] { return zeros_matter(scan); });
    if (!read) return argument;
    // Only after the last chunk is the final line known to be complete: a closing `tail -1` with
    // no line feed behind it still counts.
    const PipelineFile file = end_pipeline_file_scan(scan);
    // Two outcomes to keep apart: an unusable file gives back its own name as the text, while a
    // usable one without a pipeline line gives no pipeline.
    if (!file.usable) return argument;
    return file.pipeline;
}

}  // namespace vurn
