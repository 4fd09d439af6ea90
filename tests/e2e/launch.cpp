#include "launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace vurn {
namespace {

// The child reports why it could not exec through a close-on-exec pipe: an
// exec that succeeds closes the pipe without writing.
struct ChildFailure {
    int stage;  // one of the k_stage_* values
    int error;  // errno
};
constexpr int k_stage_setup = 1;
constexpr int k_stage_chdir = 2;
constexpr int k_stage_exec = 3;

// For an entry without '=', find gives npos and the whole entry is taken as the name.
std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

void remove_variable(std::vector<std::string>& env, std::string_view name) {
    std::erase_if(env, [&](const std::string& entry) { return name_of(entry) == name; });
}

void set_variable(std::vector<std::string>& env, const std::string& name,
                  const std::string& value) {
    // Removing first leaves a single entry for the name, even if the inherited environment held
    // duplicates.
    remove_variable(env, name);
    env.push_back(name + "=" + value);
}

std::string variable(const std::vector<std::string>& env, std::string_view name) {
    for (const auto& entry : env) {
        if (name_of(entry) == name) return entry.substr(name.size() + 1);
    }
    return {};
}

// A name without a slash is looked up in the PATH the child will have. When
// nothing is found the name is kept, and exec reports the failure.
std::string resolve_program(const std::string& program, const std::vector<std::string>& env) {
    if (program.find('/') != std::string::npos) return program;
    std::string path = variable(env, "PATH");
    if (path.empty()) path = "/usr/bin:/bin";
    std::string_view rest = path;
    while (true) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty PATH element stands for the current directory: with ":/bin" the first candidate
        // is "./" plus the name.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return program;
        rest.remove_prefix(colon + 1);
    }
}

// The result points into the strings themselves, so the vector must stay alive and unchanged until
// execve has used it. The null pointer at the end marks the end of the array for execve.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Signals the test process ignores or blocks would stay ignored or blocked
// across exec; the program must start with the ordinary dispositions.
void reset_signals() {
    for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH, SIGTSTP,
                          SIGTTIN, SIGTTOU, SIGALRM, SIGUSR1, SIGUSR2}) {
        signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void fail_in_child(int report_fd, int stage) {
    // errno is copied before write can change it.
    const ChildFailure failure{stage, errno};
    [[maybe_unused]] const auto written = write(report_fd, &failure, sizeof failure);
    // _exit and not exit: the child holds copies of the test process's exit handlers and stdio
    // buffers, which must not run or be flushed a second time.
    _exit(127);
}

std::string describe(const std::string& program, const std::string& dir, ChildFailure failure) {
    const std::string reason = std::strerror(failure.error);
    if (failure.stage == k_stage_setup)
        return "cannot set up the child for " + program + ": " + reason;
    if (failure.stage == k_stage_chdir) return "cannot change to " + dir + ": " + reason;
    return "cannot start " + program + ": " + reason;
}

}  // namespace

std::vector<std::string> launch_environment(const LaunchOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LINES", "COLUMNS"}) remove_variable(env, name);
    set_variable(env, "TERM", "xterm-256color");
    set_variable(env, "LANG", "C.UTF-8");
    for (const auto& [name, value] : options.env) set_variable(env, name, value);
    for (const auto& name : options.unset_env) remove_variable(env, name);
    return env;
}

pid_t launch(const LaunchOptions& options, const std::function<bool()>& in_child) {
    std::vector<std::string> env = launch_environment(options);
    std::string path = resolve_program(options.program, env);
    // argv[0] is the name as the caller gave it, not the path found by resolve_program.
    std::vector<std::string> argv{options.program};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv_ptrs = pointers(argv);
    std::vector<char*> env_ptrs = pointers(env);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t pid = fork();
    if (pid < 0) {
        // Saved because the close calls below may overwrite errno.
        const int error = errno;
        close(report[0]);
        close(report[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(error));
    }
    if (pid == 0) {
        close(report[0]);
        reset_signals();
        // in_child must leave report[1] open. Without it a failed chdir or exec could not be
        // reported, and the parent would take the end of the pipe for a successful start.
        if (!in_child()) fail_in_child(report[1], k_stage_setup);
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
            fail_in_child(report[1], k_stage_chdir);
        }
        execve(path.c_str(), argv_ptrs.data(), env_ptrs.data());
        fail_in_child(report[1], k_stage_exec);
    }
    // The parent has to give up its own copy of the write end, or the read below would never see
    // the end of the pipe after a successful exec.
    close(report[1]);
    ChildFailure failure{};
    ssize_t got;
    do {
        // Blocks until the child reports a failure or the last write end closes, so a successful
        // exec gives 0 bytes. A signal that interrupts the wait only leads to another try.
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        // The caller gets an exception and never learns the pid, so the failed child is reaped
        // here and does not stay behind as a zombie.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw std::runtime_error(describe(options.program, options.working_dir, failure));
    }
    return pid;
}

// Through syscall: the C library's own declaration lacks C linkage for C++.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int exit_code_of(int wait_status) {
    // The status must be that of a child that has ended. A child killed by SIGKILL, signal 9,
    // gives 137; one that exits with 3 gives 3.
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

bool session_runs(pid_t leader, const std::string& program) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Read with plain calls: a process that ends meanwhile fails the
        // read (ESRCH), which a stream would throw for.
        const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (n <= 0) continue;
        const std::string text(buffer, static_cast<std::size_t>(n));
        // "pid (comm) state ppid pgrp session ...": the command name may
        // hold anything, so the fields are read after its last ")".
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t ppid = 0, pgrp = 0, session = 0;
        if (!(fields >> state >> ppid >> pgrp >> session) || session != leader) continue;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", ec);
        if (!ec && std::filesystem::equivalent(exe, program, ec)) return true;
    }
    return false;
}

}  // namespace vurn
