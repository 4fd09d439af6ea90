// Carries out the engine's orders with real processes while the main loop
// goes on: starts the shell of the run the engine wants, pours what it
// writes into its step as the loop's wait finds it readable, notices its
// end and plans the next, and stops runs that are no longer wanted without
// waiting for them to go. A run after a pin reads the pinned step's stdout
// through a pipe that the loop's wait fills as the run takes it in.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/engine.hpp"
#include "pipeline/step.hpp"
#include "platform/captured_run.hpp"
#include "platform/pipe_feed.hpp"

namespace vurn {

class LiveRuns {
  public:
    using Clock = std::chrono::steady_clock;

    LiveRuns() = default;
    LiveRuns(const LiveRuns&) = delete;
    LiveRuns& operator=(const LiveRuns&) = delete;
    ~LiveRuns() { stop_all(); }

    // Every step up to `last` is wanted up to date. Plans at once.
    void run_up_to(std::vector<Step>& steps, std::size_t last);
    // After any change of the steps: stops what they made obsolete and
    // starts what is now needed.
    void plan(std::vector<Step>& steps);

    // No run starts until the steps' input has come; then every run that
    // starts at the first step reads the sealed memfd `input` from its
    // start (-1: /dev/null).
    void hold(bool held) { queue_.held = held; }
    void use_input(int input) { input_ = input; }

    // A run is going (or ending after Ctrl+C).
    bool running() const { return current_ != nullptr; }
    Clock::time_point run_started() const { return started_; }

    // What to wait on, and when to look again at the latest.
    void add_poll_fds(std::vector<pollfd>& fds) const;
    std::optional<Clock::time_point> deadline() const;

    struct Progress {
        std::size_t bytes = 0;         // taken into the running step
        bool results_changed = false;  // a run ended; its step (and maybe more) is settled
        // When the run that ended on its own (not cancelled) had started.
        std::optional<Clock::time_point> finished;
    };
    // After the wait: takes in what the running step wrote (at most about
    // `budget` bytes), ends runs that ended, and starts the next.
    Progress service(std::vector<Step>& steps, Clock::time_point now, std::size_t budget);

    // Ctrl+C: the run going ends as "cancelled", keeping what it wrote.
    // False when no run was going.
    bool cancel(std::vector<Step>& steps);

    // Stops every run and waits until nothing of them is left: before the
    // program quits or gives the terminal to the subshell. The step of a run
    // going stays dirty.
    void stop_all(std::vector<Step>& steps);
    void stop_all();

    // For the running line.
    struct Running {
        std::size_t position;
        std::string command;
        Clock::duration elapsed;
        std::size_t bytes;
    };
    std::optional<Running> running_now(std::vector<Step>& steps, Clock::time_point now);

  private:
    void obey(const RunOrders& orders, std::vector<Step>& steps);
    void start(const ActiveRun& run, std::vector<Step>& steps);
    void feed_pinned(std::vector<Step>& steps);
    void drop_current();

    RunQueue queue_;
    int input_ = -1;
    std::unique_ptr<CapturedRun> current_;  // the process of queue_.active
    PipeFeed feed_;                         // its standard input, after a pin
    std::uint64_t feed_capture_ = 0;        // the pinned bytes it reads
    Clock::time_point started_{};
    std::vector<std::unique_ptr<CapturedRun>> ending_;  // stopped, not gone yet
};

}  // namespace vurn
