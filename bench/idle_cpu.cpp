// CPU time of vurn while nothing happens on screen:
//   vurn_idle_cpu [--while-running] [--size=COLSxROWS] VURN PIPELINE [SECONDS]
// runs VURN in a pseudo-terminal of 200x50 (vurn_pty.hpp), or of the size
// given, and waits until it is settled: by default, until its output has
// been quiet for a while (the first frame is drawn, the step has ended and
// shows) and its frames have no work left; with --while-running, until the
// running line shows, for a step that keeps running and writes nothing (the
// line's clock then moves on its own). Then reads its utime + stime over
// SECONDS of wall time while draining the terminal, quits it with "q" and
// prints one JSON object.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "proc_stats.hpp"
#include "pty_waits.hpp"
#include "vurn_pty.hpp"

namespace {

using namespace vurn;
using namespace vurn::bench;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds k_quiet{1000};
constexpr milliseconds k_start_limit{120000};
constexpr milliseconds k_settle_limit{30000};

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

struct Options {
    bool while_running = false;
    int cols = k_pty_cols;
    int rows = k_pty_rows;
};

int probe(const Options& options, const std::string& program, const std::string& pipeline,
          double seconds) {
    const bool while_running = options.while_running;
    LaunchOptions launch = vurn_in_pty(program, pipeline);
    launch.cols = options.cols;
    launch.rows = options.rows;
    PtySession vurn(launch);
    const Clock::time_point started = Clock::now();
    const std::optional<Clock::time_point> settled =
        while_running ? running_line_shown(vurn) : quiet_after_output(vurn);
    if (!settled) {
        std::fprintf(stderr, while_running ? "vurn showed no running line\n"
                                           : "vurn drew nothing or ended before it was idle\n");
        return 1;
    }
    const double startup = std::chrono::duration<double>(*settled - started).count();
    // A frame may go on with work that changes nothing on screen (measuring
    // lines): idle is when that is done too, or given up on.
    const bool frames_settled = while_running || wait_settled(vurn, k_settle_limit);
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
        "{\"mode\": \"%s\", \"cols\": %d, \"rows\": %d, \"cpu_seconds\": %.4f, "
        "\"scheduled_seconds\": %.6f, "
        "\"wall_seconds\": %.4f, \"startup_seconds\": %.3f, \"startup_bytes\": %zu, "
        "\"idle_bytes\": %zu, \"frames_settled\": %s, \"still_running\": %s, \"quit_cleanly\": %s, "
        "\"total_cpu_seconds\": %.3f}\n",
        while_running ? "running" : "idle", options.cols, options.rows, cpu_after - cpu_before,
        scheduled_after - scheduled_before, wall, startup, startup_bytes, idle_bytes,
        frames_settled ? "true" : "false", still_running ? "true" : "false",
        ended ? "true" : "false", cpu_after);
    return 0;
}

// Takes the leading options out of argv; false on a malformed one.
bool take_options(int& argc, char**& argv, Options& options) {
    for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
        if (std::strcmp(argv[1], "--while-running") == 0) {
            options.while_running = true;
        } else if (std::sscanf(argv[1], "--size=%dx%d", &options.cols, &options.rows) != 2 ||
                   options.cols < 10 || options.rows < 5) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!take_options(argc, argv, options) || argc < 3) {
        std::fprintf(stderr,
                     "usage: vurn_idle_cpu [--while-running] [--size=COLSxROWS] VURN PIPELINE "
                     "[SECONDS]\n");
        return 2;
    }
    try {
        return probe(options, argv[1], argv[2], argc > 3 ? std::atof(argv[3]) : 10.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vurn_idle_cpu: %s\n", e.what());
        return 1;
    }
}
