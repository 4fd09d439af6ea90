// A captured program that runs while the caller goes on: started in a
// session of its own with standard input from /dev/null, its two output
// streams read when the caller's wait says they are readable, its exit seen
// through a pidfd. Nothing here blocks on the child, except finish_now,
// which the program uses on its way out. A run counts as going until it is
// stopped or ends; the orphans of the last one are ended then (orphans.hpp),
// and whoever waits on runs calls tend_orphans.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.hpp"
#include "platform/process.hpp"
#include "platform/running_groups.hpp"

namespace vurn {

class CapturedRun {
  public:
    using Clock = std::chrono::steady_clock;

    // argv[0] is looked up on PATH. A program that cannot be started is a
    // run that has ended at once, with the failure as its result. While it
    // runs, its process group is recorded for the signal handlers (see
    // running_groups.hpp). Standard input is /dev/null, or the sealed memfd
    // `input` read from its start.
    explicit CapturedRun(const std::vector<std::string>& argv, int input = -1);
    // A run still going is stopped as by stop(), and the program waits for it.
    ~CapturedRun();
    CapturedRun(const CapturedRun&) = delete;
    CapturedRun& operator=(const CapturedRun&) = delete;

    // What to wait on: the open pipes, and the pidfd once the program has
    // closed both (or while a stopped run's shell is still there).
    void add_poll_fds(std::vector<pollfd>& fds) const;

    struct Pumped {
        std::size_t bytes = 0;     // taken in by this call
        bool limit_reached = false;  // a stream passed `limit`; the run is stopped
    };
    // Reads what the pipes hold into `out` and `err`, at most about
    // `budget` bytes in all; never blocks. A stream that would pass `limit`
    // is cut there and the run is stopped (StopReason::OutputLimit).
    Pumped pump(Bytes& out, Bytes& err, std::size_t limit, std::size_t budget);

    // The user stopped it (or what it ran is no longer wanted): what the
    // pipes already hold is taken in first, up to `limit`, then the group
    // gets SIGTERM, and SIGKILL after a grace period.
    void stop(StopReason why, Bytes& out, Bytes& err, std::size_t limit);

    // Looks at timers and the child without blocking: kills a stopped group
    // whose grace has passed, continues a shell that stopped itself, and
    // reaps the shell once it has exited and both pipes are closed. True
    // once the run has ended.
    bool poll_end(Clock::time_point now);
    bool ended() const { return ended_; }
    // The outcome, once ended (without the bytes, which went to the sinks).
    const ProcessResult& result() const { return result_; }

    // When poll_end needs to be called again at the latest; none when only
    // the descriptors matter.
    std::optional<Clock::time_point> deadline() const;

    // On the way out: stops the run if it still goes, and waits (at most the
    // grace period, then SIGKILL) until nothing of it is left.
    void finish_now();

  private:
    void close_pipes();
    bool pipes_closed() const;
    bool waiting_for_exit() const;
    bool look_at_shell();
    void end_group_after_exit(Clock::time_point now);
    void settle(Clock::time_point now);

    int pipes_[2] = {-1, -1};  // stdout, stderr (read ends)
    bool enlarged_[2] = {false, false};
    int pidfd_ = -1;
    pid_t pid_ = -1;
    GroupSlot* group_slot_ = nullptr;
    bool stopping_ = false;
    bool going_ = false;  // counted among the runs going (orphans.hpp)
    Clock::time_point kill_at_{};
    bool ended_ = false;
    ProcessResult result_;
};

}  // namespace vurn
