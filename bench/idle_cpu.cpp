// CPU time of an idle vurn showing a big stream:
//   vurn_idle_cpu VURN PIPELINE [SECONDS]
// runs VURN in a pseudo-terminal of 200x50 (TERM=xterm-256color), waits until
// its output has been quiet for a while (the first frame is drawn), then
// reads its utime + stime over SECONDS of wall time while draining the
// terminal, quits it with "q" and prints one JSON object.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds k_quiet{1000};
constexpr milliseconds k_start_limit{120000};

// utime + stime of a process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Time on the CPU of the process's main thread in seconds, to the
// nanosecond; vurn has no other thread.
double scheduled_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    return in >> ns ? static_cast<double>(ns) / 1e9 : -1;
}

// Reads what the terminal has for at most `wait`; returns the bytes read,
// or -1 once the other side has closed.
long drain(int fd, milliseconds wait) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(wait.count()));
    if (ready <= 0) return 0;
    char chunk[65536];
    long total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EAGAIN) return total;
        if (n < 0 && errno == EINTR) continue;
        return total > 0 ? total : -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VURN PIPELINE [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 50;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        return 1;
    }
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(argv[1], argv[1], argv[2], static_cast<char*>(nullptr));
        std::perror("exec");
        ::_exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    // The first frame: output, then a quiet spell.
    const Clock::time_point started = Clock::now();
    Clock::time_point last_output = started;
    long startup_bytes = 0;
    bool closed = false;
    while (Clock::now() - started < k_start_limit) {
        const long n = drain(master, milliseconds(50));
        if (n < 0) {
            closed = true;
            break;
        }
        if (n > 0) {
            startup_bytes += n;
            last_output = Clock::now();
        } else if (startup_bytes > 0 && Clock::now() - last_output >= k_quiet) {
            break;
        }
    }
    const double startup = std::chrono::duration<double>(last_output - started).count();
    if (closed || startup_bytes == 0) {
        std::fprintf(stderr, "vurn drew nothing or ended before it was idle\n");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return 1;
    }

    const double cpu_before = cpu_seconds(pid);
    const double scheduled_before = scheduled_seconds(pid);
    const Clock::time_point from = Clock::now();
    const Clock::time_point until =
        from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long idle_bytes = 0;
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        const long n = drain(master, std::min(left + milliseconds(1), milliseconds(100)));
        if (n < 0) break;
        idle_bytes += n;
    }
    const double cpu_after = cpu_seconds(pid);
    const double scheduled_after = scheduled_seconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();

    // Quit as a user would; kill it if it does not go.
    [[maybe_unused]] const ssize_t written = ::write(master, "q", 1);
    int status = 0;
    const Clock::time_point quit_at = Clock::now();
    bool ended = false;
    while (Clock::now() - quit_at < milliseconds(3000)) {
        drain(master, milliseconds(20));
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    std::printf(
        "{\"cpu_seconds\": %.4f, \"scheduled_seconds\": %.6f, \"wall_seconds\": %.4f, "
        "\"startup_seconds\": %.3f, \"startup_bytes\": %ld, \"idle_bytes\": %ld, "
        "\"quit_cleanly\": %s, \"total_cpu_seconds\": %.3f}\n",
        cpu_after - cpu_before, scheduled_after - scheduled_before, wall, startup, startup_bytes,
        idle_bytes, ended ? "true" : "false", cpu_after);
    return 0;
}
