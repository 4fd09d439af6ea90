// Deadlines of a loop that waits in poll(2): the earlier of two, and the
// timeout that wakes the wait no sooner than a deadline.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace vurn {

using SteadyTime = std::chrono::steady_clock::time_point;

// No deadline is later than any.
inline std::optional<SteadyTime> earlier(std::optional<SteadyTime> a, std::optional<SteadyTime> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

// Milliseconds for poll(2) until `when` (rounded up, so that the wait does
// not wake just before it and spin), -1 for no deadline.
inline int poll_timeout(std::optional<SteadyTime> when, SteadyTime now) {
    if (!when) return -1;
    if (*when <= now) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*when - now).count()) + 1;
}

}  // namespace vurn
