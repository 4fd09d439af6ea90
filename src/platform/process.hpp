// Runs a program found on the search path and waits for it: either with
// standard input from /dev/null and both output streams captured, or with
// the three standard streams inherited. Captured runs get a session of
// their own, so they can neither read the user's terminal nor draw on it.
#pragma once

#include <string>
#include <vector>

namespace vurn {

struct ProcessResult {
    enum class Outcome { SpawnFailed, Exited, Signaled };
    Outcome outcome = Outcome::SpawnFailed;
    std::string spawn_error;  // the system's text, when the start failed
    int exit_code = 0;        // when Exited
    int signal = 0;           // when Signaled
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH; the arguments are passed unchanged.
ProcessResult run_captured(const std::vector<std::string>& argv);

// Same start, but the child shares our terminal and standard streams.
ProcessResult run_inherited(const std::vector<std::string>& argv);

// "killed by signal 9 (Killed)".
std::string describe_signal(int signal);

}  // namespace vurn
