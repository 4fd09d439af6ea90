#include "main/late_interrupt.hpp"

#include <utility>

namespace vurn {

void note_running_line(LateInterrupt& late, std::size_t position, SteadyTime started) {
    // A later run on screen: a Ctrl+C now is for it, not for one that ended.
    if (!late.shown || late.shown->started != started) late.ended.reset();
    late.shown = LateInterrupt::Shown{position, started};
}

void note_run_end(LateInterrupt& late, SteadyTime started, SteadyTime now) {
    if (!late.shown || late.shown->started != started) return;
    late.ended = LateInterrupt::Ended{late.shown->position, now};
    late.shown.reset();
}

std::optional<std::string> hold_back_interrupt(LateInterrupt& late, SteadyTime now) {
    const std::optional<LateInterrupt::Ended> ended = std::exchange(late.ended, std::nullopt);
    if (!ended || now < ended->at || now - ended->at > k_late_interrupt_window) return std::nullopt;
    return "step " + std::to_string(ended->position + 1) + " had already finished";
}

}  // namespace vurn
