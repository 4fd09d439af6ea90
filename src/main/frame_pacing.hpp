// When the loop draws: at once after a key or a finished run, at most about
// 30 frames a second while a step's bytes stream in (so drawing never slows
// the capture), every 100 ms while the running line's clock moves, and a run
// that is about to end is given a moment so that its pane is not first
// shown empty. No frame at all while nothing changes.
#pragma once

#include <chrono>
#include <optional>

namespace vurn {

struct FramePacing {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds k_stream_gap{33};
    static constexpr std::chrono::milliseconds k_running_line_every{100};
    static constexpr std::chrono::milliseconds k_quick_run{20};

    bool wanted = true;   // something shown has changed since the last frame
    bool at_once = true;  // and it should show without pacing
    Clock::time_point last_frame{};
};

void want_frame(FramePacing& pacing, bool at_once);
void frame_drawn(FramePacing& pacing, FramePacing::Clock::time_point now);

// The earliest time the wanted frame may be drawn; `run_started` when a run
// is going.
FramePacing::Clock::time_point frame_time(const FramePacing& pacing,
                                          std::optional<FramePacing::Clock::time_point> run_started);
bool frame_due(const FramePacing& pacing, std::optional<FramePacing::Clock::time_point> run_started,
               FramePacing::Clock::time_point now);
// While a run goes on, its running line changes with the time.
FramePacing::Clock::time_point next_clock_frame(const FramePacing& pacing);

}  // namespace vurn
