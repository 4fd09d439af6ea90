// What an end-to-end test starts: program, arguments, environment, working
// directory. Everything the child needs is built before fork, so that between
// fork and exec the child makes async-signal-safe calls only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vurn {

struct LaunchOptions {
    std::string program;            // a path, or a name looked up in PATH
    std::vector<std::string> args;  // the arguments after argv[0]
    // Set or replaced in the inherited environment, after the defaults below.
    std::vector<std::pair<std::string, std::string>> env;
    // Removed from the environment last, so they win over everything else.
    std::vector<std::string> unset_env;
    std::string working_dir;  // empty: the test's own
    int rows = 24;            // the terminal size; used by PtySession only
    int cols = 80;
};

// The environment a launched program gets: the test's own, with TERM set to
// xterm-256color and LANG to C.UTF-8, without LC_ALL and LC_CTYPE (which would
// override LANG) and without LINES and COLUMNS (which curses would prefer to
// the terminal's real size); then `env` applied, then `unset_env` removed.
std::vector<std::string> launch_environment(const LaunchOptions& options);

// Starts the program in a child process. `in_child` runs in the child before
// exec (set up file descriptors, the session); it must be async-signal-safe
// and return false, with errno set, when it fails. Throws std::runtime_error
// when fork fails, or when the child cannot be set up, change to the working
// directory or exec the program; that child is reaped first.
pid_t launch(const LaunchOptions& options, const std::function<bool()>& in_child);

// A descriptor that polls readable once the child has ended (pidfd_open),
// or -1 where the system offers none; callers then poll waitpid.
int open_pidfd(pid_t pid);

// Whether a process of the session that `leader` leads runs `program` (a
// path), from /proc: for a program a started shell runs in turn.
bool session_runs(pid_t leader, const std::string& program);

// The exit code, or 128 plus the signal number for a child killed by a signal,
// from a status as returned by waitpid.
int exit_code_of(int wait_status);

}  // namespace vurn
