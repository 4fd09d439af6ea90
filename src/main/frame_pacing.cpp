/*
 * Remembers that a frame is wanted until frame_drawn clears it, and computes the earliest time at
 * which it may be drawn.
 */
#include "main/frame_pacing.hpp"

#include <algorithm>

namespace vurn {

using Clock = FramePacing::Clock;

void want_frame(FramePacing& pacing, bool at_once) {
    pacing.wanted = true;
    // Or-ed, so that a paced request cannot slow an urgent one still waiting.
    pacing.at_once = pacing.at_once || at_once;
}

void frame_drawn(FramePacing& pacing, Clock::time_point now) {
    pacing.wanted = pacing.at_once = false;
    pacing.last_frame = now;
}

Clock::time_point frame_time(const FramePacing& pacing, std::optional<Clock::time_point> run_started) {
    Clock::time_point at = pacing.at_once ? Clock::time_point{} : pacing.last_frame + FramePacing::k_stream_gap;
    // A run started 5 ms after the last frame holds even an at-once frame back to 25 ms; a paced
    // one still waits for 33.
    if (run_started) at = std::max(at, *run_started + FramePacing::k_quick_run);
    return at;
}

bool frame_due(const FramePacing& pacing, std::optional<Clock::time_point> run_started, Clock::time_point now) {
    return pacing.wanted && now >= frame_time(pacing, run_started);
}

Clock::time_point next_clock_frame(const FramePacing& pacing) {
    return pacing.last_frame + FramePacing::k_running_line_every;
}

}  // namespace vurn
