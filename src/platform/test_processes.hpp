// For tests: reading a descriptor to its end, running a piece of a test in
// a forked child (where limits, signals, descriptors and the user can be
// changed freely), and waiting for a process to be gone.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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

}  // namespace vurn
