// The bottom row while a step runs: which step, for how long, how much it
// has written, and how to stop it. The command comes last, so that a
// narrow screen cuts it rather than the rest.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vurn {

// "running step 2 — 1.3 s, 4096 bytes — Ctrl+C to cancel: grep x"
std::string running_line(std::size_t position, std::string_view command,
                         std::chrono::milliseconds elapsed, std::size_t bytes);

}  // namespace vurn
