// Runs a program found on the search path and waits for it: either with
// standard input from /dev/null and both output streams captured, or with
// the three standard streams inherited. Captured runs lead a session of
// their own without a controlling terminal, so they can neither read the
// user's terminal nor draw on it.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes.hpp"
#include "platform/spawn.hpp"

namespace vurn {

// Each captured stream is kept up to this size; past it the run is stopped.
inline constexpr std::size_t k_output_limit = std::size_t{512} << 20;

// Between the SIGTERM that ends what a run started and the SIGKILL for
// whatever is still there.
inline constexpr std::chrono::milliseconds k_kill_grace{500};

// What a captured run watches besides its own pipes.
struct RunWatch {
    // Also polled while the child runs; when it is readable, on_input is
    // called, and its answer true stops the run (the user cancelled).
    int input_fd = -1;
    std::function<bool()> on_input;
    // Called about ten times a second once the run has taken 200 ms, with
    // the time spent and the bytes captured so far.
    std::function<void(std::chrono::milliseconds, std::size_t)> on_progress;
    std::size_t output_limit = k_output_limit;
    // Standard input: this sealed memfd read from its start, or /dev/null.
    int stdin_memfd = -1;
    // The caller has a loop that calls tend_orphans by orphans_deadline: the
    // run's orphans are sent SIGTERM as it ends and left to that loop, not
    // waited for (a job that ignores SIGTERM would block for the grace).
    bool loop_tends_orphans = false;
};

enum class StopReason { None, Cancelled, OutputLimit };

struct ProcessResult {
    enum class Outcome { SpawnFailed, Exited, Signaled };
    Outcome outcome = Outcome::SpawnFailed;
    std::string spawn_error;  // the system's text, when the start failed
    int exit_code = 0;        // when Exited
    int signal = 0;           // when Signaled
    StopReason stopped = StopReason::None;
    Bytes out;
    Bytes err;
};

// argv[0] is looked up on PATH; the arguments are passed unchanged.
// A stopped run's process group gets SIGTERM, then SIGKILL after 500 ms.
// When no other run is going, the orphans its jobs left (see orphans.hpp)
// are ended before it returns.
ProcessResult run_captured(const std::vector<std::string>& argv, const RunWatch& watch = {});

// Same start, but the child shares our terminal, which is its standard
// input, output and error (see spawn_inherited), and has the foreground in a
// process group of its own. A child that stops itself is continued: nothing
// but us could. What it leaves running is left alone.
ProcessResult run_inherited(const std::vector<std::string>& argv,
                            const TerminalStreams& terminal = {});

// Reaps the child and records how it ended in `result`.
void reap_child(pid_t pid, ProcessResult& result);

// "killed by signal 9 (Killed)".
std::string describe_signal(int signal);

}  // namespace vurn
