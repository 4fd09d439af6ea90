// Runs a program to its end with standard input from the null device and
// standard output and standard error captured through two pipes: for what a
// program does when it has no terminal at all.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "launch.hpp"

namespace vurn {

struct PipedResult {
    std::string out;
    std::string err;
    // As exit_code_of gives it; absent when the program did not end within the
    // time-out (it is then killed and reaped).
    std::optional<int> exit_code;
};

// Both pipes are drained together, so a program that fills one while the
// other is read cannot block. Throws std::runtime_error when the program
// cannot be started.
PipedResult run_piped(const LaunchOptions& options, std::chrono::milliseconds timeout);

}  // namespace vurn
