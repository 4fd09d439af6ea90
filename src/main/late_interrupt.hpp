// A Ctrl+C meant to cancel a run that ended just before it came. Within a
// second after a run ended whose running line was on screen, Ctrl+C does not
// quit: it says that the step had already finished, once. Reads no clock:
// the loop gives every time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/deadlines.hpp"

namespace vurn {

inline constexpr std::chrono::milliseconds k_late_interrupt_window{1000};

struct LateInterrupt {
    // The run whose running line the last frame showed: its step, and when
    // it started (which tells it from the runs after it).
    struct Shown {
        std::size_t position;
        SteadyTime started;
    };
    std::optional<Shown> shown;
    // The last run that ended on its own with its running line shown.
    struct Ended {
        std::size_t position;
        SteadyTime at;
    };
    std::optional<Ended> ended;
};

// A frame showed the running line of the run started at `started`.
void note_running_line(LateInterrupt& late, std::size_t position, SteadyTime started);
// The run started at `started` ended on its own (not cancelled) at `now`.
void note_run_end(LateInterrupt& late, SteadyTime started, SteadyTime now);

// Ctrl+C at `now` with no run going: the status that holds it back, or none
// when it quits as usual. A hold-back is used up by the Ctrl+C it holds.
std::optional<std::string> hold_back_interrupt(LateInterrupt& late, SteadyTime now);

}  // namespace vurn
