// Capturing a step with its pane live, driven the way the main loop drives
// it, next to the blocking capture of the same command in the same
// iterations (paired.hpp). The loop here is the main loop without a
// terminal: it waits on the run's descriptors, its timers and the next
// frame; services the runs after each wait; and draws a frame of 200x50
// into a Buffer when the pacing lets it (at most every 33 ms while bytes
// arrive, at once when the run has ended), the running step being the
// selected one and the running line showing once the run is old enough.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "main/frame_pacing.hpp"
#include "main/live_runs.hpp"
#include "paired.hpp"
#include "pipeline/engine.hpp"
#include "pipeline/step.hpp"
#include "platform/deadlines.hpp"
#include "screen/running_line.hpp"
#include "screen/screen.hpp"

namespace vurn::bench {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t k_capture_size = 400'000'000;
constexpr std::uint16_t k_width = 200;
constexpr std::uint16_t k_height = 50;
// The main loop's own figures (run_app.cpp): what one turn reads of a step
// at most, how long it waits with nothing due, and when the running line
// shows.
constexpr std::size_t k_read_budget = std::size_t{8} << 20;
constexpr milliseconds k_idle_wait{100};
constexpr milliseconds k_running_line_after{200};

// What the main loop holds for one pipeline, with a Buffer in place of the
// terminal.
struct LiveLoop {
    explicit LiveLoop(const std::string& command) : app(make_app(command)) {}

    App app;
    LiveRuns runs;
    FramePacing pacing;
    Buffer frame{k_width, k_height};
    PaneCache cache;
    // Over all the runs so far.
    std::size_t frames = 0;
    Clock::duration drawing{};
};

std::optional<Clock::time_point> run_started(const LiveLoop& loop) {
    if (!loop.runs.running()) return std::nullopt;
    return loop.runs.run_started();
}

std::string running_text(LiveLoop& loop, Clock::time_point now) {
    const auto running = loop.runs.running_now(loop.app.steps, now);
    if (!running || running->elapsed < k_running_line_after) return {};
    return running_line(running->position, running->command,
                        std::chrono::duration_cast<milliseconds>(running->elapsed), running->bytes);
}

void draw(LiveLoop& loop) {
    const Clock::time_point now = Clock::now();
    advance_search(loop.app.session, loop.app.view, loop.app.steps,
                   SearchPace{.time = k_search_slice});
    draw_frame(loop.frame, loop.app.steps, loop.app.input, loop.app.session, loop.app.view, loop.cache,
               running_text(loop, now));
    frame_drawn(loop.pacing, now);
    benchmark::DoNotOptimize(loop.frame.cell(0, 0));
    loop.drawing += Clock::now() - now;
    ++loop.frames;
}

// The loop's wait, without the terminal: the run's pipes and pidfd, until
// the next frame, the running line's clock or a timer of the run is due.
bool wait(LiveLoop& loop, std::vector<pollfd>& fds) {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> wake = now + k_idle_wait;
    if (loop.pacing.wanted) wake = earlier(wake, frame_time(loop.pacing, run_started(loop)));
    if (loop.runs.running()) wake = earlier(wake, next_clock_frame(loop.pacing));
    wake = earlier(wake, loop.runs.deadline());
    fds.clear();
    loop.runs.add_poll_fds(fds);
    return ::poll(fds.data(), fds.size(), poll_timeout(wake, now)) >= 0 || errno == EINTR;
}

// Runs the first step to its end and draws the frame that shows the end,
// as the main loop does after starting it.
bool run_live(LiveLoop& loop) {
    std::vector<pollfd> fds;
    loop.runs.run_up_to(loop.app.steps, 0);
    for (;;) {
        if (frame_due(loop.pacing, run_started(loop), Clock::now())) draw(loop);
        if (!loop.runs.running() && !loop.pacing.wanted) return true;
        if (!wait(loop, fds)) return false;
        const LiveRuns::Progress progress =
            loop.runs.service(loop.app.steps, Clock::now(), k_read_budget);
        if (progress.results_changed) {
            want_frame(loop.pacing, true);
        } else if (progress.bytes > 0) {
            want_frame(loop.pacing, false);
        }
        if (loop.runs.running() && Clock::now() >= next_clock_frame(loop.pacing))
            want_frame(loop.pacing, false);
        if (loop.cache.more_work) want_frame(loop.pacing, false);
    }
}

void forget_result(Step& step) {
    store_streams(step, {}, {});
    step.dirty = true;
}

bool captured_all(benchmark::State& state, const Step& step) {
    if (!step.dirty && !step.error && step.out.size() == k_capture_size) return true;
    state.SkipWithError(("the step ended with " + step.error.value_or("no error") + " after " +
                         std::to_string(step.out.size()) + " bytes")
                            .c_str());
    return false;
}

// Each iteration runs the command once live and once through the blocking
// engine. Only one capture is held at a time: the bytes of each run are
// dropped, untimed, before the other starts, so that both reuse the memory
// a released capture leaves (Bytes keeps one such mapping). One untimed
// blocking capture before the first iteration brings that memory in, which
// a first capture this big pays for on its own (see process_bench.cpp).
void live_capture(benchmark::State& state, const std::string& command) {
    LiveLoop loop(command);
    Step& live_step = loop.app.steps[0];
    App blocking = make_app(command);
    Step& blocking_step = blocking.steps[0];
    const auto live = [&] {
        if (!run_live(loop)) {
            state.SkipWithError("waiting on the run failed");
            return false;
        }
        return captured_all(state, live_step);
    };
    const auto blocking_run = [&] {
        run_steps_up_to(blocking.steps, 0, [](std::size_t, const std::string& text, const Bytes*) {
            return run_shell(text);
        });
        return captured_all(state, blocking_step);
    };
    const auto forget_both = [&] {
        forget_result(live_step);
        loop.cache = PaneCache{};
        loop.pacing = FramePacing{};
        forget_result(blocking_step);
    };

    if (!blocking_run()) return;
    forget_both();
    {
        PairTimer timer(state);
        for (auto _ : state) {
            if (!timer.run(live, blocking_run, forget_both)) break;
            forget_both();
        }
    }
    using benchmark::Counter;
    state.counters["frames"] = Counter(static_cast<double>(loop.frames), Counter::kAvgIterations);
    state.counters["drawing_ns"] = Counter(
        std::chrono::duration<double, std::nano>(loop.drawing).count(), Counter::kAvgIterations);
}

}  // namespace

void register_live_benchmarks(const Pace& pace) {
    const std::string head = "head -c " + std::to_string(k_capture_size) + " /dev/zero";
    benchmark::RegisterBenchmark("live_capture/400MB",
                                 [head](benchmark::State& s) { live_capture(s, head); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(pace.min_time(2.0));
}

}  // namespace vurn::bench
