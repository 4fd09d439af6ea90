#include "main/run_app.hpp"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "interaction/keys.hpp"
#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "main/carry_out.hpp"
#include "main/frame_pacing.hpp"
#include "main/input_reader.hpp"
#include "main/late_interrupt.hpp"
#include "main/live_runs.hpp"
#include "main/printed_pipeline.hpp"
#include "main/save_job.hpp"
#include "main/subshell.hpp"
#include "platform/deadlines.hpp"
#include "platform/terminal_signals.hpp"
#include "screen/running_line.hpp"
#include "screen/screen.hpp"

namespace vurn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The loop wakes at least this often, to notice a new terminal size.
constexpr milliseconds k_idle_wait{100};
// The running line shows once a run has taken this long.
constexpr milliseconds k_running_line_after{200};
// What one turn of the loop reads of a step, or writes of a save, at most,
// so that keys never wait long behind it.
constexpr std::size_t k_read_budget = std::size_t{8} << 20;
constexpr std::size_t k_write_budget = std::size_t{8} << 20;
// While a save waits for the disk, the loop looks again this often.
constexpr milliseconds k_save_poll{10};

struct Screen {
    Terminal& terminal;
    Buffer frame;  // the last frame drawn, of the size it was drawn at
    PaneCache cache;
    LateInterrupt late;  // which run's running line the frames showed
};

std::string running_text(LiveRuns& runs, App& app, LateInterrupt& late, Clock::time_point now) {
    if (app.input.piped && !app.input.complete) {
        return "reading standard input — " + std::to_string(app.input.bytes.size()) + " bytes";
    }
    const auto running = runs.running_now(app.steps, now);
    if (!running || running->elapsed < k_running_line_after) return {};
    // A status takes the bottom row instead.
    if (!app.session.status) note_running_line(late, running->position, runs.run_started());
    return running_line(running->position, running->command,
                        std::chrono::duration_cast<milliseconds>(running->elapsed), running->bytes);
}

// A frame that shows a key sums up fewer lines of a streaming step, and
// searches a shorter slice, so that the key shows at once.
enum class FrameFor { Change, Key };
constexpr milliseconds k_key_search_slice{2};

TermError draw(Screen& screen, App& app, LiveRuns& runs, FramePacing& pacing,
               FrameFor why = FrameFor::Change) {
    const Clock::time_point now = Clock::now();
    screen.cache.decode_budget =
        why == FrameFor::Key ? k_key_frame_decode_bytes : k_frame_decode_bytes;
    const TermSize size = screen.terminal.size();
    if (screen.frame.width() != size.width || screen.frame.height() != size.height) {
        screen.frame.resize(size.width, size.height);
    }
    // The search goes on a slice at a time, and follows a stream that grows.
    const milliseconds search_slice = why == FrameFor::Key ? k_key_search_slice : k_search_slice;
    advance_search(app.session, app.view, app.steps, SearchPace{.time = search_slice});
    draw_frame(screen.frame, app.steps, app.input, app.session, app.view, screen.cache,
               running_text(runs, app, screen.late, now));
    const Buffer& frame = screen.frame;
    TermError drawn = screen.terminal.draw(frame.cells(), frame.width(), frame.height());
    // The gap to the next paced frame counts from the end of this one, so
    // that slow frames never run back to back with the reading squeezed in
    // between.
    frame_drawn(pacing, Clock::now());
    return drawn;
}

// A save asked for is written in full before the program leaves the screen.
// Returns whether it failed, the status then saying why.
bool finish_save(std::optional<SaveJob>& save, App& app) {
    while (save && advance_save(*save, app.steps, app.session.status, SIZE_MAX)) {
        if (save_waits(*save)) save->writer.wait_placed();
    }
    const bool failed = save && save->failed;
    save.reset();
    return failed;
}

std::optional<Clock::time_point> run_started(const LiveRuns& runs) {
    if (!runs.running()) return std::nullopt;
    return runs.run_started();
}

Runners live_runners(LiveRuns& runs, Terminal& terminal, std::optional<SaveJob>& save,
                     std::optional<InputReader>& reader, App& app, LateInterrupt& late) {
    // Ctrl+C stops the reading of piped data first, then a run.
    Runners runners;
    runners.save_in_parts = [&save](App& app, const SaveToFile& e) {
        const Step& step = app.steps[e.position];
        if (stream_bytes(step, e.stream).size() <= k_write_budget) return false;
        if (save) {
            app.session.status = save_failed_message("another save is still being written");
        } else {
            save = start_save(app.steps, e, app.session.status);
        }
        return true;
    };
    runners.run_up_to = [&runs](std::vector<Step>& steps, std::size_t last) { runs.run_up_to(steps, last); };
    runners.replan = [&runs](std::vector<Step>& steps) { runs.plan(steps); };
    runners.cancel = [&runs, &reader, &app](std::vector<Step>& steps) {
        if (reader && reader->reading()) {
            reader->stop(app.input);
            return true;
        }
        return runs.cancel(steps);
    };
    runners.hold_back_interrupt = [&late] { return hold_back_interrupt(late, Clock::now()); };
    // Completion stays a short blocking call that Ctrl+C can stop.
    RunWatch watch;
    KeyInput& keys = terminal.keys();
    watch.input_fd = keys.fd();
    watch.on_input = [&keys] { return keys.take_cancel(); };
    // The loop's wake-ups (LiveRuns::deadline) and LiveRuns::service end them.
    watch.loop_tends_orphans = true;
    runners.program = captured_output(watch);
    return runners;
}

// When the loop must look again at the latest, whatever arrives.
std::optional<Clock::time_point> next_wake(const FramePacing& pacing, const LiveRuns& runs, KeyInput& keys,
                                           const std::optional<SaveJob>& save, Clock::time_point now) {
    std::optional<Clock::time_point> wake = now + k_idle_wait;
    if (save) wake = earlier(wake, save_waits(*save) ? now + k_save_poll : now);
    if (pacing.wanted) wake = earlier(wake, frame_time(pacing, run_started(runs)));
    if (runs.running()) wake = earlier(wake, next_clock_frame(pacing));
    wake = earlier(wake, runs.deadline());
    wake = earlier(wake, keys.deadline());
    if (keys.has_queued()) wake = now;
    return wake;
}

struct Wait {
    bool key_bytes = false;
    bool hung_up = false;
};

TermError wait(const FramePacing& pacing, LiveRuns& runs, KeyInput& keys, const std::optional<SaveJob>& save,
               const std::optional<InputReader>& reader, Wait& woke) {
    const Clock::time_point now = Clock::now();
    std::vector<pollfd> fds{{keys.fd(), POLLIN, 0}};
    runs.add_poll_fds(fds);
    if (reader) reader->add_poll_fds(fds);
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout(next_wake(pacing, runs, keys, save, now), now));
    if (ready < 0 && errno != EINTR) return os_error("waiting for input failed", errno);
    woke.key_bytes = ready > 0 && (fds[0].revents & POLLIN);
    woke.hung_up = ready > 0 && !(fds[0].revents & POLLIN) && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL));
    return std::nullopt;
}

// Data piped in: the runs wait for it, then read it; the reader goes once
// they do.
void take_input(std::optional<InputReader>& reader, App& app, LiveRuns& runs, FramePacing& pacing) {
    if (!reader) return;
    if (reader->reading()) {
        if (reader->pump(app.input, k_read_budget) > 0) want_frame(pacing, false);
        if (reader->reading()) return;
    }
    // At its end, or stopped by Ctrl+C.
    reader.reset();
    runs.use_input(app.input.sealed);
    runs.hold(false);
    runs.plan(app.steps);
    want_frame(pacing, true);
}

// Carries out the keys of one turn, up to one that quits or opens the
// shell.
TermError carry_out_keys(const std::vector<KeyEvent>& keys, Screen& screen, App& app, LiveRuns& runs,
                         FramePacing& pacing, const Runners& runners, LoopRequests& requests) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].kind == KeyKind::Release) continue;
        // Every key starts from a freshly drawn, and so freshly narrowed,
        // frame; but keys typed ahead into the search prompt depend on no
        // frame, and are searched together by the next.
        if (i > 0 && app.session.mode != Mode::Search) {
            if (TermError e = draw(screen, app, runs, pacing, FrameFor::Key)) return e;
        }
        requests = carry_out(app, handle_key(app.session, app.view, app.steps, keys[i]), runners);
        want_frame(pacing, true);
        if (requests.quit || requests.open_shell) break;
    }
    return std::nullopt;
}

// What changed besides the keys: the piped input and the running step
// read on, the running line's clock, the terminal's size, a repaint asked
// for, a save that goes on.
void follow_changes(Screen& screen, App& app, LiveRuns& runs, FramePacing& pacing,
                    std::optional<InputReader>& reader, std::optional<SaveJob>& save) {
    take_input(reader, app, runs, pacing);
    const Clock::time_point now = Clock::now();
    const LiveRuns::Progress progress = runs.service(app.steps, now, k_read_budget);
    if (progress.finished) note_run_end(screen.late, *progress.finished, now);
    if (progress.results_changed) {
        want_frame(pacing, true);
    } else if (progress.bytes > 0) {
        want_frame(pacing, false);
    }
    if (runs.running() && Clock::now() >= next_clock_frame(pacing)) want_frame(pacing, false);
    const TermSize size = screen.terminal.size();
    if (take_resize_notice() || size.width != screen.frame.width() ||
        size.height != screen.frame.height()) {
        want_frame(pacing, true);
    }
    if (take_repaint_request()) {
        screen.terminal.clear();
        want_frame(pacing, true);
    }
    if (save) {
        if (!advance_save(*save, app.steps, app.session.status, k_write_budget)) save.reset();
        want_frame(pacing, false);
    }
}

// How a quit ends the run, for --print.
RunEnd quit_end(bool abandoned, const StartingPipeline& start, const std::vector<Step>& steps) {
    RunEnd end{abandoned, printed_pipeline(start, steps), std::nullopt};
    // Every byte of the text but the bars between steps lies in a step.
    if (end.pipeline.find('\0') != std::string::npos)
        end.step_with_nul = step_with_nul(steps).value_or(0);
    return end;
}

}  // namespace

TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline, int input,
                  RunEnd* end) {
    App app = make_app(pipeline);
    const StartingPipeline start = starting_pipeline(pipeline, app.steps);
    LiveRuns runs;
    Screen screen{terminal, {}, {}, {}};
    FramePacing pacing;
    std::optional<SaveJob> save;
    std::optional<InputReader> reader;
    if (input >= 0) {
        reader.emplace(input, app.input);
        runs.hold(true);
    }
    const Runners runners = live_runners(runs, terminal, save, reader, app, screen.late);
    KeyInput& keyboard = terminal.keys();
    carry_out(app, {RunUpTo{0}}, runners);
    terminal.clear();

    std::vector<KeyEvent> keys;
    for (;;) {
        if (frame_due(pacing, run_started(runs), Clock::now())) {
            if (TermError e = draw(screen, app, runs, pacing)) return e;
        }
        // Work a frame left (an index or a summary not done yet, a search
        // that goes on) goes on at once, a slice per frame: the wait only
        // takes the keys that came in between.
        if (screen.cache.more_work || app.session.search.searching) want_frame(pacing, true);
        Wait woke;
        if (TermError e = wait(pacing, runs, keyboard, save, reader, woke)) return e;

        keys.clear();
        if (woke.key_bytes || woke.hung_up || keyboard.has_queued()) {
            if (TermError e = keyboard.read_available(keys, woke.hung_up)) return e;
        }
        keyboard.expire(Clock::now(), keys);
        LoopRequests requests;
        if (TermError e = carry_out_keys(keys, screen, app, runs, pacing, runners, requests)) return e;
        if (requests.quit) {
            // The last frame shows the key, then nothing is left running.
            if (TermError e = draw(screen, app, runs, pacing)) return e;
            const bool save_failed = finish_save(save, app);
            runs.stop_all(app.steps);
            // Once the screen is gone, a save that failed on the way out is
            // said on the normal screen, and the exit status tells it.
            if (save_failed && app.session.status) return *app.session.status;
            if (end) *end = quit_end(requests.abandon, start, app.steps);
            return std::nullopt;
        }
        if (requests.open_shell) {
            if (TermError e = draw(screen, app, runs, pacing)) return e;
            finish_save(save, app);
            runs.stop_all(app.steps);
            if (TermError e = run_subshell(app, terminal, runners)) return e;
            want_frame(pacing, true);
            continue;
        }

        // What the keys did shows before the running step is read again.
        if (!keys.empty() && frame_due(pacing, run_started(runs), Clock::now())) {
            if (TermError e = draw(screen, app, runs, pacing, FrameFor::Key)) return e;
        }
        follow_changes(screen, app, runs, pacing, reader, save);
    }
}

}  // namespace vurn
