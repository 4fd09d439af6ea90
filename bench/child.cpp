/*
 * Starts programs with posix_spawnp and collects their wait status or output. start() sets up the
 * streams for spawn_and_wait() and spawn_and_read(), which then reap the child through wait_for();
 * the captured shape does its own spawn because it needs a session and two pipes. Pipes are read
 * to their end before the wait, since a child blocked on a full pipe would never exit.
 */
#include "child.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vurn::bench {

namespace {

// The pointers lead into the strings of `texts`, which must stay unchanged and alive while they
// are used. The closing null ends the list, as the spawn call expects.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const std::string& t : texts) out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

bool locale_variable(const char* entry) {
    return std::strncmp(entry, "LC_", 3) == 0 || std::strncmp(entry, "LANG=", 5) == 0 ||
           std::strncmp(entry, "LANGUAGE=", 9) == 0;
}

}  // namespace

// The status is the raw one, to be decoded with WIFEXITED and its kin: on Linux, exit code 3
// arrives as 768.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

pid_t start(const Child& child, int out_fd) {
    const bool redirect = out_fd >= 0 || child.null_streams;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (redirect) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        // The copy on descriptor 1 survives exec, while a pipe end opened with O_CLOEXEC closes
        // itself in the child.
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    } else if (child.null_streams) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv = pointers(child.argv);
    std::vector<char*> envp = pointers(child.environment);
    pid_t pid = 0;
    // An empty environment means ours, so a child cannot be given a truly empty one. The call
    // returns its error number rather than setting errno.
    const int rc = ::posix_spawnp(&pid, argv[0], redirect ? &actions : nullptr, nullptr,
                                  argv.data(), child.environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::vector<std::string> utf8_environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Old entries are dropped rather than followed by the new one, as a lookup usually stops
        // at the first match.
        if (!locale_variable(*e)) env.emplace_back(*e);
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

int spawn_and_wait(const Child& child) {
    const pid_t pid = start(child, -1);
    return pid < 0 ? -1 : wait_for(pid);
}

std::string spawn_and_read(const Child& child) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) return {};
    // If the start fails, closing our write end leaves the pipe with no writer, so the loop ends
    // at once with an empty string. While we held that end open, the read would never see the end.
    const pid_t pid = start(child, fds[1]);
    ::close(fds[1]);
    std::string out;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    if (pid >= 0) wait_for(pid);
    return out;
}

// Uses only the child's argv; its environment and null_streams are ignored.
int spawn_captured_shape_and_wait(const Child& child) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) < 0) return -1;
    if (::pipe2(err, O_CLOEXEC) < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<char*> argv = pointers(child.argv);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    char chunk[65536];
    for (const int fd : {out[0], err[0]}) {
        while (::read(fd, chunk, sizeof chunk) > 0) {
        }
        ::close(fd);
    }
    return rc == 0 ? wait_for(pid) : -1;
}

}  // namespace vurn::bench
