// For tests: reading a descriptor to its end, running a piece of a test in
// a forked child (where limits, signals, descriptors and the user can be
// changed freely), and waiting for a process to be gone.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vurn {

inline std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) != 0) {
        if (n > 0) text.append(chunk, static_cast<std::size_t>(n));
        if (n < 0 && errno != EINTR) break;
    }
    return text;
}

// Runs body in a forked child of the test and returns the text it returns.
// The body may also write to report_fd itself.
inline std::string in_forked_child(const std::function<std::string(int report_fd)>& body) {
    int report[2];
    if (::pipe(report) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        const std::string text = body(report[1]);
        ::_exit(::write(report[1], text.data(), text.size()) < 0 ? 2 : 0);
    }
    ::close(report[1]);
    const std::string text = read_all(report[0]);
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

inline std::string in_forked_child(const std::function<std::string()>& body) {
    return in_forked_child([&body](int) { return body(); });
}

// Whether the process has ended (gone, or a zombie not yet reaped by
// whoever inherited it), waiting a little for it to happen.
inline bool ends_soon(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        if (text.empty() || text.find(") Z ") != std::string::npos) return true;
        ::usleep(10000);
    }
    return false;
}

// A file of /proc, or what could be read of it: a process may end while
// its files are read (a stream would throw then).
inline std::string proc_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text = read_all(fd);
    ::close(fd);
    return text;
}

// The processes, anywhere on the system, that have `marker` as one of their
// arguments: a unique number given to a sleep finds what a test started.
inline std::vector<pid_t> processes_with_argument(const std::string& marker) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream args(proc_file(entry.path().string() + "/cmdline"));
        std::string arg;
        while (std::getline(args, arg, '\0')) {
            if (arg == marker) {
                found.push_back(std::stoi(name));
                break;
            }
        }
    }
    return found;
}

// The children of `parent` (ours by default), as /proc lists them for every
// thread of it.
inline std::vector<pid_t> children_of(pid_t parent = ::getpid()) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", ec)) {
        std::istringstream list(proc_file(task.path().string() + "/children"));
        pid_t pid = 0;
        while (list >> pid) children.push_back(pid);
    }
    return children;
}

// Those of its children that have exited and wait to be reaped.
inline std::vector<pid_t> zombie_children(pid_t parent = ::getpid()) {
    std::vector<pid_t> zombies;
    for (const pid_t pid : children_of(parent)) {
        const std::string stat = proc_file("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t name_end = stat.rfind(')');
        if (name_end != std::string::npos && stat.compare(name_end, 4, ") Z ") == 0)
            zombies.push_back(pid);
    }
    return zombies;
}

// A number no other test uses at the same time, to be given to a sleep as
// its argument and looked for with processes_with_argument.
inline std::string unique_marker(int n) {
    return std::to_string(::getpid()) + "00" + std::to_string(n);
}

// Shell text that waits until a process with the argument `marker` runs:
// grep's own arguments and the shell's script never are that word alone.
inline std::string until_running(const std::string& marker) {
    return "until grep -qaxz '" + marker.substr(0, 1) + "[" + marker.substr(1, 1) + "]" +
           marker.substr(2) + "' /proc/[0-9]*/cmdline; do sleep 0.01; done";
}

// Whether `check` holds within a few seconds, looking every 10 ms.
inline bool soon(const std::function<bool()>& check) {
    for (int i = 0; i < 500; ++i) {
        if (check()) return true;
        ::usleep(10000);
    }
    return check();
}

}  // namespace vurn
