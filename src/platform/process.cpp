#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace vurn {

namespace {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// The child must not inherit our signal dispositions: ignored signals
// (SIGPIPE, for one) stay ignored across exec and would change how the
// commands behave.
struct SpawnAttr {
    posix_spawnattr_t attr;
    explicit SpawnAttr(bool new_session) {
        posix_spawnattr_init(&attr);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (new_session) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attr, flags);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

void wait_for_child(pid_t pid, ProcessResult& result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        result.outcome = ProcessResult::Outcome::Signaled;
        result.signal = WTERMSIG(status);
    } else {
        result.outcome = ProcessResult::Outcome::Exited;
        result.exit_code = WEXITSTATUS(status);
    }
}

// Drains both pipes until each reports end of file, so that a child that
// fills one stream while we would be blocked on the other cannot stall.
void drain(Fd& out_fd, Fd& err_fd, ProcessResult& result) {
    std::array<char, 1 << 16> chunk;
    while (out_fd.fd >= 0 || err_fd.fd >= 0) {
        pollfd fds[2] = {{out_fd.fd, POLLIN, 0}, {err_fd.fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        Fd* sources[2] = {&out_fd, &err_fd};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (sources[i]->fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(sources[i]->fd, chunk.data(), chunk.size());
            if (n > 0) {
                sinks[i]->append(chunk.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                sources[i]->reset();
            }
        }
    }
}

}  // namespace

ProcessResult run_captured(const std::vector<std::string>& argv) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) < 0) {
        result.spawn_error = std::strerror(errno);
        return result;
    }
    Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) < 0) {
        result.spawn_error = std::strerror(errno);
        return result;
    }
    Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out_write.fd, 1);
    posix_spawn_file_actions_adddup2(&fa.actions, err_write.fd, 2);
    SpawnAttr attr(true);

    pid_t pid = 0;
    std::vector<char*> args = c_argv(argv);
    const int rc = ::posix_spawnp(&pid, args[0], &fa.actions, &attr.attr, args.data(), environ);
    out_write.reset();
    err_write.reset();
    if (rc != 0) {
        result.spawn_error = std::strerror(rc);
        return result;
    }
    drain(out_read, err_read, result);
    wait_for_child(pid, result);
    return result;
}

ProcessResult run_inherited(const std::vector<std::string>& argv) {
    ProcessResult result;
    SpawnAttr attr(false);
    pid_t pid = 0;
    std::vector<char*> args = c_argv(argv);
    const int rc = ::posix_spawnp(&pid, args[0], nullptr, &attr.attr, args.data(), environ);
    if (rc != 0) {
        result.spawn_error = std::strerror(rc);
        return result;
    }
    wait_for_child(pid, result);
    return result;
}

std::string describe_signal(int signal) {
    const char* name = ::strsignal(signal);
    std::string text = "killed by signal " + std::to_string(signal);
    if (name) text += std::string(" (") + name + ")";
    return text;
}

}  // namespace vurn
