#include "platform/captured_run.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/orphans.hpp"
#include "platform/spawn.hpp"

namespace vurn {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t k_read_size = std::size_t{1} << 20;
// Once a stream has brought this much, its pipe is enlarged: most steps
// write little, and resizing costs a step that writes nothing a noticeable
// part of its run.
constexpr std::size_t k_enlarge_after = std::size_t{64} << 10;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A descriptor of its own on the memfd: its own offset, from the start,
// whatever earlier runs have read.
int reopened_from_start(int memfd) {
    if (memfd < 0) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(memfd);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

CapturedRun::CapturedRun(const std::vector<std::string>& argv, int input) {
    int in = reopened_from_start(input);
    if (input >= 0 && in < 0) {
        result_.spawn_error = std::strerror(errno);
        ended_ = true;
        return;
    }
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) < 0 || ::pipe2(err, O_CLOEXEC) < 0) {
        result_.spawn_error = std::strerror(errno);
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &in}) close_fd(*fd);
        ended_ = true;
        return;
    }
    adopt_orphans();
    group_slot_ = claim_group_slot();
    if (!group_slot_) {
        // An unrecorded shell would pass for an orphan and be ended.
        result_.spawn_error = "too many runs at once";
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &in}) close_fd(*fd);
        ended_ = true;
        return;
    }
    const Spawned child = spawn_captured(argv, out[1], err[1], group_slot_, in);
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(in);
    pipes_[0] = out[0];
    pipes_[1] = err[0];
    if (child.pid < 0) {
        result_.spawn_error = std::strerror(child.error);
        release_group_slot(std::exchange(group_slot_, nullptr));
        close_pipes();
        ended_ = true;
        return;
    }
    pid_ = child.pid;
    going_ = true;
    note_run_going();
    for (int fd : pipes_) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

CapturedRun::~CapturedRun() {
    finish_now();
    close_pipes();
    close_fd(pidfd_);
}

void CapturedRun::close_pipes() {
    for (int& fd : pipes_) close_fd(fd);
}

void CapturedRun::add_poll_fds(std::vector<pollfd>& fds) const {
    if (ended_) return;
    for (int fd : pipes_) {
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
    if (waiting_for_exit() && pidfd_ >= 0) fds.push_back({pidfd_, POLLIN, 0});
}

CapturedRun::Pumped CapturedRun::pump(Bytes& out, Bytes& err, std::size_t limit, std::size_t budget) {
    Pumped pumped;
    Bytes* sinks[2] = {&out, &err};
    for (int i = 0; i < 2 && !stopping_; ++i) {
        Bytes& sink = *sinks[i];
        while (pipes_[i] >= 0 && pumped.bytes < budget) {
            const ssize_t n = ::read(pipes_[i], sink.grow_tail(k_read_size), k_read_size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) {  // end of file, or an error no read will mend
                close_fd(pipes_[i]);
                break;
            }
            sink.commit(static_cast<std::size_t>(n));
            pumped.bytes += static_cast<std::size_t>(n);
            if (!enlarged_[i] && sink.size() >= k_enlarge_after) {
                // Larger pipes mean fewer wake-ups for a step that writes a lot.
                ::fcntl(pipes_[i], F_SETPIPE_SZ, static_cast<int>(k_read_size));
                enlarged_[i] = true;
            }
            if (sink.size() > limit) {
                sink.truncate(limit);
                pumped.limit_reached = true;
                stop(StopReason::OutputLimit, out, err, limit);
                return pumped;
            }
            if (static_cast<std::size_t>(n) < k_read_size) break;  // the pipe is empty now
        }
    }
    if (pipes_closed() && pidfd_ < 0 && !ended_) pidfd_ = open_pidfd(pid_);
    return pumped;
}

void CapturedRun::stop(StopReason why, Bytes& out, Bytes& err, std::size_t limit) {
    if (ended_ || stopping_) return;
    // Keep what was written before the stop: one read of each pipe (at most
    // its capacity), within the limit.
    Bytes* sinks[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
        if (pipes_[i] < 0 || sinks[i]->size() >= limit) continue;
        const ssize_t n = ::read(pipes_[i], sinks[i]->grow_tail(k_read_size), k_read_size);
        if (n > 0) sinks[i]->commit(static_cast<std::size_t>(n));
        sinks[i]->truncate(limit);
    }
    // The pipes are closed first, so that nothing of the group blocks on a
    // full pipe while it should be ending.
    close_pipes();
    result_.stopped = why;
    stopping_ = true;
    kill_at_ = Clock::now() + k_kill_grace;
    if (pidfd_ < 0) pidfd_ = open_pidfd(pid_);
    ::kill(-pid_, SIGTERM);
    settle(Clock::now());
}

// The run is no longer going. When it was the last, the orphans that came
// back during it are ended too.
void CapturedRun::settle(Clock::time_point now) {
    if (!std::exchange(going_, false)) return;
    note_run_gone(now);
}

bool CapturedRun::pipes_closed() const { return pipes_[0] < 0 && pipes_[1] < 0; }

bool CapturedRun::waiting_for_exit() const { return stopping_ || pipes_closed(); }

// Looks at the shell without reaping it. A shell that stopped itself (kill
// -STOP $$) would wait for a continue that no one else can give: it gets it
// at once, so this runs every turn, whatever the pipes say. Returns whether
// the shell has exited.
bool CapturedRun::look_at_shell() {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
        // Reaped behind our back (SIGCHLD ignored): reap_child() reports it lost.
        return errno == ECHILD;
    }
    if (info.si_pid != pid_) return false;  // nothing to report yet
    if (info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED) {
        ::kill(-pid_, SIGCONT);
        return false;
    }
    return true;
}

// The shell has exited but is not reaped yet, so its process group id cannot
// have been taken by anyone else. A run ends with its shell: background jobs
// it left in its group get SIGTERM, or every re-run of a step would start
// another one; after a stop, whatever is left of the group is killed. Once
// the shell is reaped, what is left of the group has come back to us as
// orphans, and gets SIGKILL after the grace (orphans.hpp).
void CapturedRun::end_group_after_exit(Clock::time_point now) {
    ::kill(-pid_, stopping_ ? SIGKILL : SIGTERM);
    release_group_slot(std::exchange(group_slot_, nullptr));
    reap_child(pid_, result_);
    ended_ = true;
    close_fd(pidfd_);
    if (going_) {
        settle(now);
    } else if (runs_going() == 0) {
        // Stopped earlier: what came back from it since is ended as well.
        end_orphans(now);
    }
}

bool CapturedRun::poll_end(Clock::time_point now) {
    if (ended_) return true;
    if (stopping_ && now >= kill_at_) ::kill(-pid_, SIGKILL);
    const bool exited = look_at_shell();
    if (exited && pipes_closed()) end_group_after_exit(now);
    return ended_;
}

std::optional<CapturedRun::Clock::time_point> CapturedRun::deadline() const {
    if (ended_) return std::nullopt;
    if (!waiting_for_exit()) return std::nullopt;
    // Without a pidfd the exit is looked for now and then.
    if (pidfd_ < 0) return Clock::now() + milliseconds(10);
    if (stopping_ && Clock::now() < kill_at_) return kill_at_;
    return std::nullopt;
}

void CapturedRun::finish_now() {
    if (ended_) return;
    if (!stopping_) {
        Bytes out, err;
        stop(StopReason::Cancelled, out, err, 0);
    }
    while (!poll_end(Clock::now())) {
        pollfd fd{pidfd_, POLLIN, 0};
        const auto left = std::chrono::duration_cast<milliseconds>(kill_at_ - Clock::now()).count();
        ::poll(&fd, pidfd_ >= 0 ? 1 : 0, static_cast<int>(std::clamp<long long>(left, 1, 10)));
    }
}

}  // namespace vurn
