#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/spawn.hpp"

namespace vurn {

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void wait_for_child(pid_t pid, ProcessResult& result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno == EINTR) continue;
        // Only when someone else reaped it; an exit code we never saw must
        // not pass for success.
        result.outcome = ProcessResult::Outcome::SpawnFailed;
        result.spawn_error = std::string("lost track of the process: ") + std::strerror(errno);
        return;
    }
    if (WIFSIGNALED(status)) {
        result.outcome = ProcessResult::Outcome::Signaled;
        result.signal = WTERMSIG(status);
    } else {
        result.outcome = ProcessResult::Outcome::Exited;
        result.exit_code = WEXITSTATUS(status);
    }
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds k_progress_after{200};
constexpr milliseconds k_progress_every{100};
constexpr milliseconds k_kill_grace{500};

int poll_timeout(const RunWatch& watch, Clock::time_point next_progress) {
    if (!watch.on_progress) return -1;
    const auto left = std::chrono::duration_cast<milliseconds>(next_progress - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

constexpr std::size_t k_read_size = std::size_t{1} << 20;
// Once a stream has brought this much, its pipe is enlarged.
constexpr std::size_t k_enlarge_after = std::size_t{64} << 10;

// One output pipe of the child, as we read it. A pipe is enlarged only for
// a stream that turns out to write a lot: most steps write little, and
// resizing costs a step that writes nothing a noticeable part of its run.
struct Source {
    Fd fd;
    bool enlarged = false;
};

// Reads what the pipe holds straight into the end of the sink. Returns the
// byte count, 0 at end of file, -1 on an error worth retrying.
ssize_t read_into(Source& source, Bytes& sink) {
    const ssize_t n = ::read(source.fd.fd, sink.grow_tail(k_read_size), k_read_size);
    if (n > 0) sink.commit(static_cast<std::size_t>(n));
    if (n > 0 && !source.enlarged && sink.size() >= k_enlarge_after) {
        // Larger pipes mean fewer wake-ups for a step that writes a lot.
        ::fcntl(source.fd.fd, F_SETPIPE_SZ, static_cast<int>(k_read_size));
        source.enlarged = true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
    return n < 0 ? 0 : n;
}

bool has_exited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Drains both pipes until each reports end of file, so that a child that
// fills one stream while we would be blocked on the other cannot stall; then,
// if the shell is still running (it may have closed both streams early),
// waits for it to exit, still watching. Stops early when the watch cancels
// or a stream passes its limit.
StopReason drain(Source (&sources)[2], pid_t pid, const RunWatch& watch, ProcessResult& result) {
    const Clock::time_point start = Clock::now();
    Clock::time_point next_progress = start + k_progress_after;
    Bytes* sinks[2] = {&result.out, &result.err};
    const bool watching = watch.on_input && watch.input_fd >= 0;
    Fd exited;  // readable once the shell has exited (without reaping it)
    for (;;) {
        if (sources[0].fd.fd < 0 && sources[1].fd.fd < 0 && exited.fd < 0) {
            if (has_exited(pid)) break;
            exited = Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
            if (exited.fd < 0) break;  // no way to watch it: it is waited for
        }
        pollfd fds[4] = {{sources[0].fd.fd, POLLIN, 0},
                         {sources[1].fd.fd, POLLIN, 0},
                         {watching ? watch.input_fd : -1, POLLIN, 0},
                         {exited.fd, POLLIN, 0}};
        if (::poll(fds, 4, poll_timeout(watch, next_progress)) < 0 && errno != EINTR) break;
        if (fds[2].revents != 0 && watch.on_input()) return StopReason::Cancelled;
        if (fds[3].revents != 0) break;
        for (int i = 0; i < 2; ++i) {
            if (sources[i].fd.fd < 0 || fds[i].revents == 0) continue;
            // A hang-up without POLLIN is an empty pipe that no one can
            // write to any more: end of file, without reading it.
            if (fds[i].revents == POLLHUP || read_into(sources[i], *sinks[i]) == 0) sources[i].fd.reset();
            if (sinks[i]->size() > watch.output_limit) {
                sinks[i]->truncate(watch.output_limit);
                return StopReason::OutputLimit;
            }
        }
        if (watch.on_progress && Clock::now() >= next_progress) {
            watch.on_progress(std::chrono::duration_cast<milliseconds>(Clock::now() - start),
                              result.out.size() + result.err.size());
            next_progress = Clock::now() + k_progress_every;
        }
    }
    return StopReason::None;
}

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

// Takes in what a stopped run had already written into a pipe (one read:
// at most the pipe's capacity), up to the limit, so that the kept streams
// hold what was written before the stop.
void take_buffered(Source& source, Bytes& sink, std::size_t limit) {
    pollfd pfd{source.fd.fd, POLLIN, 0};
    if (source.fd.fd < 0 || sink.size() >= limit || ::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN)) return;
    read_into(source, sink);
    sink.truncate(limit);
}

// SIGTERM to the whole group, SIGKILL if anything of it is still there after
// the grace period. The pipes are closed first so that nothing of the group
// blocks on a full pipe meanwhile.
void stop_group(pid_t pid, Source (&sources)[2]) {
    for (Source& source : sources) source.fd.reset();
    ::kill(-pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + k_kill_grace;
    while (Clock::now() < deadline) {
        if (has_exited(pid)) break;  // whatever is left of its group is killed
        ::usleep(5000);
    }
    ::kill(-pid, SIGKILL);
}

// A run ends with its shell: background jobs it left in its group get
// SIGTERM, or every re-run of a step would start another one. The shell is
// waited for without being reaped, so its process group id cannot have been
// taken by anyone else yet.
void end_leftovers(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::kill(-pid, SIGTERM);
}

}  // namespace

volatile sig_atomic_t g_running_group = 0;

ProcessResult run_captured(const std::vector<std::string>& argv, const RunWatch& watch) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) < 0) {
        result.spawn_error = std::strerror(errno);
        return result;
    }
    Source sources[2];
    sources[0].fd = Fd(out_pipe[0]);
    Fd out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) < 0) {
        result.spawn_error = std::strerror(errno);
        return result;
    }
    sources[1].fd = Fd(err_pipe[0]);
    Fd err_write(err_pipe[1]);

    const Spawned child = spawn_captured(argv, out_write.fd, err_write.fd, &g_running_group);
    out_write.reset();
    err_write.reset();
    if (child.pid < 0) {
        result.spawn_error = std::strerror(child.error);
        return result;
    }
    const pid_t pid = child.pid;
    {
        const BatchScheduling while_draining;
        result.stopped = drain(sources, pid, watch, result);
    }
    if (result.stopped != StopReason::None) {
        take_buffered(sources[0], result.out, watch.output_limit);
        take_buffered(sources[1], result.err, watch.output_limit);
        stop_group(pid, sources);
    } else {
        end_leftovers(pid);
    }
    wait_for_child(pid, result);
    g_running_group = 0;
    return result;
}

ProcessResult run_inherited(const std::vector<std::string>& argv) {
    ProcessResult result;
    const Spawned child = spawn_inherited(argv);
    if (child.pid < 0) {
        result.spawn_error = std::strerror(child.error);
        return result;
    }
    wait_for_child(child.pid, result);
    return result;
}

std::string describe_signal(int signal) {
    const char* name = ::strsignal(signal);
    std::string text = "killed by signal " + std::to_string(signal);
    if (name) text += std::string(" (") + name + ")";
    return text;
}

}  // namespace vurn
