#include "main/subshell.hpp"

#include <unistd.h>

#include <cstdlib>

#include "platform/process.hpp"
#include "platform/terminal_device.hpp"
#include "platform/terminal_signals.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

std::string chosen_shell() {
    const char* shell = std::getenv("SHELL");
    // The name also appears in the status text, so a value that is not valid UTF-8 is passed over
    // for bash, just as an unset one is.
    if (shell && is_valid_utf8(shell)) return shell;
    return "bash";
}

std::string outcome_text(const ProcessResult& run) {
    if (run.outcome == ProcessResult::Outcome::Signaled) return "signal " + std::to_string(run.signal);
    return std::to_string(run.exit_code);
}

// The terminal as the shell's three streams. One opened as /dev/tty (when
// our standard input is data) is given by its real device instead, the name
// `tty` and the programs that record it must see; otherwise the shell gets
// the descriptors we use, and our standard error.
struct ShellTerminal {
    TerminalStreams streams;
    int reopened = -1;
    explicit ShellTerminal(const Terminal& terminal)
        : streams{terminal.in_fd(), terminal.out_fd(), 2},
          reopened(reopen_by_device_name(terminal.in_fd())) {
        if (reopened >= 0) streams = {reopened, reopened, reopened};
    }
    ~ShellTerminal() {
        if (reopened >= 0) ::close(reopened);
    }
    ShellTerminal(const ShellTerminal&) = delete;
    ShellTerminal& operator=(const ShellTerminal&) = delete;
};

}  // namespace

TermError run_subshell(App& app, Terminal& terminal, const Runners& runners) {
    const std::string shell = chosen_shell();
    ProcessResult run;
    {
        // From the moment the terminal leaves raw mode, Ctrl+C is a signal.
        const InterruptsIgnored while_the_shell_owns_the_terminal;
        if (TermError e = terminal.suspend()) return e;
        const ShellTerminal shell_terminal(terminal);
        run = run_inherited({shell}, shell_terminal.streams);
        if (TermError e = terminal.resume()) return e;
    }

    if (run.outcome == ProcessResult::Outcome::SpawnFailed) {
        app.session.status = "failed to spawn " + shell + ": " + run.spawn_error;
    } else {
        app.session.status = "returned from " + shell + " (" + outcome_text(run) + ")";
    }
    // The shell may have changed anything the steps read.
    carry_out(app, {RecomputeAll{}, RunUpTo{app.session.selected}}, runners);
    return std::nullopt;
}

}  // namespace vurn
