#include "main/subshell.hpp"

#include <cstdlib>

#include "main/app.hpp"
#include "pipeline/engine.hpp"
#include "pipeline/step_ops.hpp"
#include "platform/process.hpp"
#include "platform/terminal_signals.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

std::string chosen_shell() {
    const char* shell = std::getenv("SHELL");
    if (shell && is_valid_utf8(shell)) return shell;
    return "bash";
}

std::string outcome_text(const ProcessResult& run) {
    if (run.outcome == ProcessResult::Outcome::Signaled) return "signal " + std::to_string(run.signal);
    return std::to_string(run.exit_code);
}

}  // namespace

TermError run_subshell(App& app, Terminal& terminal) {
    if (TermError e = terminal.suspend()) return e;
    const std::string shell = chosen_shell();
    ProcessResult run;
    {
        const InterruptsIgnored while_the_shell_runs;
        run = run_inherited({shell});
    }
    if (TermError e = terminal.resume()) return e;

    if (run.outcome == ProcessResult::Outcome::SpawnFailed) {
        app.status = "failed to spawn " + shell + ": " + run.spawn_error;
    } else {
        app.status = "returned from " + shell + " (" + outcome_text(run) + ")";
    }
    mark_dirty_from(app, 0);
    compute_upto(app, app.selected);
    return std::nullopt;
}

}  // namespace vurn
