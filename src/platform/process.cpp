#include "platform/process.hpp"

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/captured_run.hpp"
#include "platform/deadlines.hpp"
#include "platform/orphans.hpp"
#include "platform/spawn.hpp"

namespace vurn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds k_progress_after{200};
constexpr milliseconds k_progress_every{100};

// While a step runs we mostly wait for what it writes. As a batch task our
// wake-ups (new bytes in a pipe, its hang-up) do not preempt the step, so a
// step that exits closes both its streams and ends before we look, instead
// of being interrupted once for each. A policy the user gave us is kept.
struct BatchScheduling {
    bool switched = false;
    BatchScheduling() {
        const sched_param none{};
        switched = ::sched_getscheduler(0) == SCHED_OTHER && ::sched_setscheduler(0, SCHED_BATCH, &none) == 0;
    }
    BatchScheduling(const BatchScheduling&) = delete;
    BatchScheduling& operator=(const BatchScheduling&) = delete;
    ~BatchScheduling() {
        const sched_param none{};
        if (switched) ::sched_setscheduler(0, SCHED_OTHER, &none);
    }
};

// Waits for the child to end, continuing it each time it stops when
// `continue_stops`. False, with the reason in `result`, when the child was
// reaped by someone else: an exit code we never saw must not pass for success.
bool wait_for_end(pid_t pid, int& status, bool continue_stops, ProcessResult& result) {
    for (;;) {
        if (::waitpid(pid, &status, continue_stops ? WUNTRACED : 0) < 0) {
            if (errno == EINTR) continue;
            result.outcome = ProcessResult::Outcome::SpawnFailed;
            result.spawn_error = std::string("lost track of the process: ") + std::strerror(errno);
            return false;
        }
        if (!WIFSTOPPED(status)) return true;
        // A child that leads its group (the subshell) is continued with the
        // whole group: a shell without job control stops with its own child
        // in that group, and both must go on.
        ::kill(::getpgid(pid) == pid ? -pid : pid, SIGCONT);
    }
}

void record_end(int status, ProcessResult& result) {
    if (WIFSIGNALED(status)) {
        result.outcome = ProcessResult::Outcome::Signaled;
        result.signal = WTERMSIG(status);
    } else {
        result.outcome = ProcessResult::Outcome::Exited;
        result.exit_code = WEXITSTATUS(status);
    }
}

void reap(pid_t pid, bool continue_stops, ProcessResult& result) {
    int status = 0;
    if (wait_for_end(pid, status, continue_stops, result)) record_end(status, result);
}

}  // namespace

void reap_child(pid_t pid, ProcessResult& result) { reap(pid, false, result); }

ProcessResult run_captured(const std::vector<std::string>& argv, const RunWatch& watch) {
    const Clock::time_point start = Clock::now();
    Clock::time_point next_progress = start + k_progress_after;
    Bytes out, err;
    CapturedRun run(argv, watch.stdin_memfd);
    const bool watching = watch.on_input && watch.input_fd >= 0;
    {
        const BatchScheduling while_draining;
        std::vector<pollfd> fds;
        while (!run.poll_end(Clock::now())) {
            tend_orphans(Clock::now());
            fds.clear();
            run.add_poll_fds(fds);
            if (watching) fds.push_back({watch.input_fd, POLLIN, 0});
            const auto wake =
                earlier(earlier(run.deadline(), orphans_deadline()),
                        watch.on_progress ? std::optional(next_progress) : std::nullopt);
            if (::poll(fds.data(), fds.size(), poll_timeout(wake, Clock::now())) < 0 &&
                errno != EINTR)
                break;
            if (watching && fds.back().revents != 0 && watch.on_input()) {
                run.stop(StopReason::Cancelled, out, err, watch.output_limit);
            }
            run.pump(out, err, watch.output_limit, SIZE_MAX);
            if (watch.on_progress && Clock::now() >= next_progress && !run.ended()) {
                watch.on_progress(std::chrono::duration_cast<milliseconds>(Clock::now() - start),
                                  out.size() + err.size());
                next_progress = Clock::now() + k_progress_every;
            }
        }
    }
    // Without a loop that tends them later, a blocking run waits for its
    // orphans to end; with one, they are only told to end.
    if (runs_going() == 0) {
        if (watch.loop_tends_orphans) {
            end_orphans(Clock::now());
            tend_orphans(Clock::now());
        } else {
            finish_orphans();
        }
    }
    ProcessResult result = run.result();
    result.out = std::move(out);
    result.err = std::move(err);
    return result;
}

ProcessResult run_inherited(const std::vector<std::string>& argv, const TerminalStreams& terminal) {
    ProcessResult result;
    const OrphansLeftAlone the_users_own_jobs;
    const Spawned child = spawn_inherited(argv, terminal);
    if (child.pid < 0) {
        result.spawn_error = std::strerror(child.error);
        return result;
    }
    reap(child.pid, true, result);
    return result;
}

std::string describe_signal(int signal) {
    const char* name = ::strsignal(signal);
    std::string text = "killed by signal " + std::to_string(signal);
    if (name) text += std::string(" (") + name + ")";
    return text;
}

}  // namespace vurn
