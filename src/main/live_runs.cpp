/*
 * Carries out the run queue's orders with one current run and a list of stopped runs that are
 * still ending. Planning yields orders, obeying them stops or starts a run, and service moves
 * bytes, notices the end, records the result and plans again. A run that reads another step's
 * output gets it through the feed pipe, which is refilled on each service. The caller waits on the
 * poll descriptors and the deadline, then calls service.
 */
#include "main/live_runs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/deadlines.hpp"
#include "platform/orphans.hpp"

namespace vurn {

void LiveRuns::run_up_to(std::vector<Step>& steps, std::size_t last) {
    queue_.target = last;
    plan(steps);
}

void LiveRuns::plan(std::vector<Step>& steps) { obey(vurn::plan(queue_, steps), steps); }

void LiveRuns::drop_current() {
    feed_.close();
    if (!current_) return;
    Bytes none;
    // Nobody wants this output any more, so the run gets an empty buffer and a limit of 0 in place
    // of the step's own bytes.
    current_->stop(StopReason::Cancelled, none, none, 0);
    ending_.push_back(std::move(current_));
}

void LiveRuns::obey(const RunOrders& orders, std::vector<Step>& steps) {
    if (orders.stop_active) drop_current();
    if (orders.start) start(*orders.start, steps);
}

void LiveRuns::start(const ActiveRun& run, std::vector<Step>& steps) {
    const std::vector<std::string> argv{"sh", "-c", run.text};
    if (run.input_step == 0) {
        current_ = std::make_unique<CapturedRun>(argv, input_);
        started_ = Clock::now();
        return;
    }
    // Without a pipe the run is recorded as failed to start, and planning again lets the queue go
    // on. errno is read before another call can change it.
    if (!feed_.open()) {
        ProcessResult failed;
        failed.spawn_error = std::strerror(errno);
        finish_run(queue_, steps, failed);
        plan(steps);
        return;
    }
    feed_capture_ = steps[position_of(steps, run.input_step)].capture;
    // The child opens the pipe anew, as it would a memfd.
    current_ = std::make_unique<CapturedRun>(argv, feed_.read_end());
    // While this process held a read end too, writing would not fail once the child had gone.
    feed_.close_read_end();
    started_ = Clock::now();
    feed_pinned(steps);
}

// The pinned step's bytes stay while the run is wanted: a change that lets
// them go marks the run's step dirty too. Should they go all the same, the
// reader sees its input end instead of reading freed memory.
void LiveRuns::feed_pinned(std::vector<Step>& steps) {
    if (!feed_.feeding() || !queue_.active) return;
    const std::size_t at = position_of(steps, queue_.active->input_step);
    // The step may have been deleted, or hold another capture than the one this run began reading;
    // either way the feed ends here.
    if (at == SIZE_MAX || steps[at].capture != feed_capture_) {
        feed_.close();
        return;
    }
    feed_.pump(steps[at].out.view());
}

void LiveRuns::add_poll_fds(std::vector<pollfd>& fds) const {
    if (current_) current_->add_poll_fds(fds);
    feed_.add_poll_fds(fds);
    for (const auto& run : ending_) run->add_poll_fds(fds);
}

std::optional<LiveRuns::Clock::time_point> LiveRuns::deadline() const {
    std::optional<SteadyTime> due =
        earlier(current_ ? current_->deadline() : std::nullopt, orphans_deadline());
    for (const auto& run : ending_) due = earlier(due, run->deadline());
    return due;
}

LiveRuns::Progress LiveRuns::service(std::vector<Step>& steps, Clock::time_point now, std::size_t budget) {
    Progress progress;
    tend_orphans(now);
    std::erase_if(ending_,
                  [now](const std::unique_ptr<CapturedRun>& run) { return run->poll_end(now); });
    if (!current_) return progress;
    feed_pinned(steps);
    if (Step* step = running_step(queue_, steps)) {
        progress.bytes = current_->pump(step->out, step->err, k_output_limit, budget).bytes;
        // Indexed while the bytes just read are still in the cache.
        if (progress.bytes > 0) {
            stream_index(*step, Stream::Stdout);
            stream_index(*step, Stream::Stderr);
        }
    }
    if (current_->poll_end(now)) {
        // Taken before the plan below, which may start the next run and overwrite started_. A
        // cancelled run is not reported as finished.
        if (current_->result().stopped != StopReason::Cancelled) progress.finished = started_;
        feed_.close();
        finish_run(queue_, steps, current_->result());
        // After the result has been used, and before planning, so that the ended run is not taken
        // for one still to be stopped.
        current_.reset();
        progress.results_changed = true;
        plan(steps);
    }
    return progress;
}

// Only asks the run to stop: it stays current until service sees its end, and what it has written
// so far stays in the step.
bool LiveRuns::cancel(std::vector<Step>& steps) {
    if (!current_) return false;
    feed_.close();
    if (Step* step = running_step(queue_, steps)) {
        current_->stop(StopReason::Cancelled, step->out, step->err, k_output_limit);
    }
    return true;
}

void LiveRuns::stop_all(std::vector<Step>& steps) {
    drop_run(queue_, steps);
    stop_all();
}

void LiveRuns::stop_all() {
    // Moves the current run among the ending ones first, so the loop below finishes it with the
    // rest.
    drop_current();
    queue_.active.reset();
    for (auto& run : ending_) run->finish_now();
    ending_.clear();
    finish_orphans();
}

std::optional<LiveRuns::Running> LiveRuns::running_now(std::vector<Step>& steps, Clock::time_point now) {
    const Step* step = current_ ? running_step(queue_, steps) : nullptr;
    if (!step) return std::nullopt;
    return Running{queue_.active->position, step->command, now - started_, step->out.size() + step->err.size()};
}

}  // namespace vurn
