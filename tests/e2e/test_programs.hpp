// Launch options for the small programs the harness tests run.
#pragma once

#include <chrono>
#include <string>

#include "launch.hpp"

namespace vurn {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds k_harness_timeout = 10s;

inline LaunchOptions program(std::string path, std::string working_dir = "") {
    LaunchOptions options;
    options.program = std::move(path);
    options.working_dir = std::move(working_dir);
    return options;
}

inline LaunchOptions sh(std::string script) {
    LaunchOptions options = program("/bin/sh");
    options.args = {"-c", std::move(script)};
    return options;
}

}  // namespace vurn
