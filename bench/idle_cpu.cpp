// CPU time of vurn while nothing happens on screen:
//   vurn_idle_cpu [--while-running] VURN PIPELINE [SECONDS]
// runs VURN in a pseudo-terminal of 200x50 (vurn_pty.hpp) and waits until
// it is settled: by default, until its output has been quiet for a while
// (the first frame is drawn, the step has ended and shows); with
// --while-running, until the running line shows, for a step that keeps
// running and writes nothing (the line's clock then moves on its own). Then
// reads its utime + stime over SECONDS of wall time while draining the
// terminal, quits it with "q" and prints one JSON object.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "vurn_pty.hpp"

namespace {

using namespace vurn;
using namespace vurn::bench;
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

// Output, then a quiet spell; the time of the last output, or none when
// the program drew nothing or ended first.
std::optional<Clock::time_point> quiet_after_output(PtySession& vurn) {
    const Clock::time_point started = Clock::now();
    Clock::time_point last_output = started;
    std::size_t seen = 0;
    while (Clock::now() - started < k_start_limit && !vurn.exited()) {
        vurn.wait_for([&] { return vurn.output().size() != seen; }, milliseconds(50));
        if (vurn.output().size() != seen) {
            seen = vurn.output().size();
            last_output = Clock::now();
        } else if (seen > 0 && Clock::now() - last_output >= k_quiet) {
            return last_output;
        }
    }
    return std::nullopt;
}

std::optional<Clock::time_point> running_line_shown(PtySession& vurn) {
    if (!vurn.wait_for([&] { return shows_running_line(vurn) || vurn.exited(); }, k_start_limit))
        return std::nullopt;
    if (vurn.exited()) return std::nullopt;
    return Clock::now();
}

int probe(bool while_running, const std::string& program, const std::string& pipeline,
          double seconds) {
    PtySession vurn(vurn_in_pty(program, pipeline));
    const Clock::time_point started = Clock::now();
    const std::optional<Clock::time_point> settled =
        while_running ? running_line_shown(vurn) : quiet_after_output(vurn);
    if (!settled) {
        std::fprintf(stderr, while_running ? "vurn showed no running line\n"
                                           : "vurn drew nothing or ended before it was idle\n");
        return 1;
    }
    const double startup = std::chrono::duration<double>(*settled - started).count();
    const std::size_t startup_bytes = vurn.output().size();

    const double cpu_before = cpu_seconds(vurn.pid());
    const double scheduled_before = scheduled_seconds(vurn.pid());
    const Clock::time_point from = Clock::now();
    drain(vurn, std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(seconds)));
    const double cpu_after = cpu_seconds(vurn.pid());
    const double scheduled_after = scheduled_seconds(vurn.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    const std::size_t idle_bytes = vurn.output().size() - startup_bytes;
    // The run must not have ended within the measurement.
    const bool still_running = shows_running_line(vurn);

    const bool ended = quit(vurn);
    std::printf(
        "{\"mode\": \"%s\", \"cpu_seconds\": %.4f, \"scheduled_seconds\": %.6f, "
        "\"wall_seconds\": %.4f, \"startup_seconds\": %.3f, \"startup_bytes\": %zu, "
        "\"idle_bytes\": %zu, \"still_running\": %s, \"quit_cleanly\": %s, "
        "\"total_cpu_seconds\": %.3f}\n",
        while_running ? "running" : "idle", cpu_after - cpu_before,
        scheduled_after - scheduled_before, wall, startup, startup_bytes, idle_bytes,
        still_running ? "true" : "false", ended ? "true" : "false", cpu_after);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool while_running = argc > 1 && std::strcmp(argv[1], "--while-running") == 0;
    if (while_running) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: vurn_idle_cpu [--while-running] VURN PIPELINE [SECONDS]\n");
        return 2;
    }
    try {
        return probe(while_running, argv[1], argv[2], argc > 3 ? std::atof(argv[3]) : 10.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vurn_idle_cpu: %s\n", e.what());
        return 1;
    }
}
