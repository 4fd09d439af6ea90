/*
 * Gives a child the null device and the write ends of two pipes as its standard streams, gathers
 * both pipes in one poll loop and then collects the exit status. A single deadline, set before
 * anything is opened, bounds the draining and the wait for the exit together. The parent must
 * close its own write ends before draining, because a pipe reaches end of file only when no writer
 * is left. Without a status by the deadline, the child's process group is killed and the output
 * gathered so far is still returned.
 */
#include "piped_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vurn {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd the wait for the exit falls back to polling waitpid.
constexpr int k_reap_poll_ms = 10;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
};

Pipe make_pipe() {
    int fds[2];
    // dup2 does not copy the close-on-exec flag, so after exec the program holds the pipes only as
    // its standard streams.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    return {fds[0], fds[1]};
}

int remaining_ms(Clock::time_point deadline) {
    // Rounds up, because a remainder of 0.4 ms cut to 0 would make poll return at once and the
    // caller spin until the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads what is ready on `fd` into `sink`; closes the descriptor at end of file.
void read_ready(int& fd, std::string& sink) {
    std::array<char, 65536> buf;
    const ssize_t got = read(fd, buf.data(), buf.size());
    if (got > 0) {
        sink.append(buf.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
    }
}

// Drains both pipes until both are closed or the deadline passes.
void drain(int out_fd, int err_fd, PipedResult& result, Clock::time_point deadline) {
    while ((out_fd >= 0 || err_fd >= 0) && Clock::now() < deadline) {
        // poll skips a negative descriptor and leaves its revents at 0, so a closed stream can
        // keep its slot.
        std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), remaining_ms(deadline)) < 0 && errno != EINTR) break;
        // Any event counts, not just POLLIN: a hang-up can come alone, and the read that follows
        // finds the end of file and closes the descriptor.
        if (fds[0].revents != 0) read_ready(out_fd, result.out);
        if (fds[1].revents != 0) read_ready(err_fd, result.err);
    }
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
}

std::optional<int> reap_by(pid_t pid, Clock::time_point deadline) {
    const int pidfd = open_pidfd(pid);
    std::optional<int> code;
    while (true) {
        int status = 0;
        // Looks before checking the deadline, so a child that has already ended is collected even
        // if draining used up the time.
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            code = exit_code_of(status);
            break;
        }
        if (got < 0 && errno != EINTR) break;
        if (Clock::now() >= deadline) break;
        pollfd fd{pidfd, POLLIN, 0};
        const int wait_ms =
            pidfd >= 0 ? remaining_ms(deadline) : std::min(remaining_ms(deadline), k_reap_poll_ms);
        // Without a pidfd the count is 0 and poll is just a sleep of at most 10 ms.
        poll(&fd, pidfd >= 0 ? 1 : 0, wait_ms);
    }
    if (pidfd >= 0) close(pidfd);
    return code;
}

void kill_and_reap(pid_t pid) {
    // The child leads its own session, so its group holds what it started.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

PipedResult run_piped(const LaunchOptions& options, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) throw std::runtime_error(std::string("/dev/null: ") + std::strerror(errno));
    const Pipe out = make_pipe();
    const Pipe err = make_pipe();
    pid_t pid = -1;
    try {
        pid = launch(options, [&] {
            // A session of its own: no controlling terminal to fall back on.
            return setsid() >= 0 && dup2(null_fd, STDIN_FILENO) >= 0 &&
                   dup2(out.write_end, STDOUT_FILENO) >= 0 &&
                   dup2(err.write_end, STDERR_FILENO) >= 0;
        });
    } catch (...) {
        for (const int fd : {null_fd, out.read_end, out.write_end, err.read_end, err.write_end}) {
            close(fd);
        }
        throw;
    }
    for (const int fd : {null_fd, out.write_end, err.write_end}) close(fd);

    PipedResult result;
    drain(out.read_end, err.read_end, result, deadline);
    result.exit_code = reap_by(pid, deadline);
    if (!result.exit_code) kill_and_reap(pid);
    return result;
}

}  // namespace vurn
