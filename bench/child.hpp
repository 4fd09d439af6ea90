// Starting and waiting for a program directly, with nothing around it: the
// reference the captured runs of the engine are held against, and the way
// the benchmarks time other tools as whole processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vurn::bench {

// The environment of this process with the locale variables replaced by
// LC_ALL=C.UTF-8, so that a tool sees the same locale on every machine.
std::vector<std::string> utf8_environment();

struct Child {
    std::vector<std::string> argv;         // argv[0] is looked up on PATH
    std::vector<std::string> environment;  // empty: this process's own
    // stdin and stdout on /dev/null; off, the child shares ours, as a plain
    // spawn with no file actions does.
    bool null_streams = true;
};

// Starts the child with stdin on /dev/null and stdout on `out_fd` when it
// is not negative, else with the streams the child's null_streams says.
// Returns its pid, or -1 when the start failed.
pid_t start(const Child& child, int out_fd);
// waitpid through EINTR: the wait status, or -1.
int wait_for(pid_t pid);

// posix_spawnp, then waitpid. Returns the wait status, or -1 when the start
// failed.
int spawn_and_wait(const Child& child);

// The same, with stdout read into a string.
std::string spawn_and_read(const Child& child);

// The shape of a captured step, with nothing of the engine around it: a
// session of its own, stdin from /dev/null, stdout and stderr through two
// pipes read to their end (and dropped), then waitpid. Returns the wait
// status, or -1 when the start failed.
int spawn_captured_shape_and_wait(const Child& child);

}  // namespace vurn::bench
