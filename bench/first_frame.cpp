// Time from starting the real program until it shows a step's whole result,
// next to a reference program that does the same work without a screen:
//   vurn_first_frame VURN PIPELINE LINES ROUNDS REFERENCE [ARG...]
// Each round, in an order that flips every round, starts VURN on PIPELINE
// (one step that writes LINES lines) in a pseudo-terminal of 200x50
// (vurn_pty.hpp) and takes the time until no step runs, the help line is
// back and the pane title counts LINES; then quits it with "q". And starts
// REFERENCE, which prints the line count it found, and takes the time until
// that count arrives (a process's teardown after it is not counted, as the
// program's after its frame is not). Prints one JSON object.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.hpp"
#include "json_text.hpp"
#include "pty_waits.hpp"
#include "sample_figures.hpp"
#include "vurn_pty.hpp"

namespace {

using namespace vurn;
using namespace vurn::bench;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds k_result_limit = 120s;

// Seconds until the program showed its result; throws when it did not.
double vurn_run(const std::string& program, const std::string& pipeline, std::size_t lines) {
    const Clock::time_point started = Clock::now();
    PtySession vurn(vurn_in_pty(program, pipeline));
    if (!wait_until(
            vurn, [&] { return shows_result(vurn, lines) || vurn.exited(); }, k_result_limit) ||
        vurn.exited()) {
        throw std::runtime_error("vurn did not show " + std::to_string(lines) +
                                 " lines; screen:\n" + vurn.screen_text());
    }
    const double seconds = seconds_since(started);
    if (!quit(vurn)) throw std::runtime_error("vurn did not quit on q");
    return seconds;
}

struct Spawned {
    pid_t pid = -1;
    int out = -1;  // the read end of its standard output
};

Spawned spawn_reading(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
    Spawned child;
    child.pid = start(Child{args, {}, true}, fds[1]);
    ::close(fds[1]);
    if (child.pid < 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    child.out = fds[0];
    return child;
}

// Seconds until the reference printed its count; throws when it printed
// another, or failed.
double reference_run(const std::vector<std::string>& args, std::size_t lines) {
    const Clock::time_point started = Clock::now();
    const Spawned child = spawn_reading(args);
    std::string out;
    double seconds = -1;
    char chunk[256];
    for (;;) {
        const ssize_t n = ::read(child.out, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
        if (seconds < 0 && out.find('\n') != std::string::npos) seconds = seconds_since(started);
    }
    ::close(child.out);
    const int status = wait_for(child.pid);
    if (seconds < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::strtoull(out.c_str(), nullptr, 10) != lines) {
        throw std::runtime_error("the reference printed \"" + out + "\", not " +
                                 std::to_string(lines));
    }
    return seconds;
}

int probe(const std::string& program, const std::string& pipeline, std::size_t lines, int rounds,
          const std::vector<std::string>& reference) {
    std::vector<double> measured, referenced;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            measured.push_back(vurn_run(program, pipeline, lines));
            referenced.push_back(reference_run(reference, lines));
        } else {
            referenced.push_back(reference_run(reference, lines));
            measured.push_back(vurn_run(program, pipeline, lines));
        }
    }
    std::printf(
        "{\"pipeline\": \"%s\", \"lines\": %zu, \"seconds\": %.4f, \"reference_seconds\": %.4f, "
        "\"runs\": %s, \"reference_runs\": %s}\n",
        json_text(pipeline).c_str(), lines, median(measured), median(referenced),
        json_list(measured).c_str(), json_list(referenced).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: vurn_first_frame VURN PIPELINE LINES ROUNDS REFERENCE [ARG...]\n");
        return 2;
    }
    try {
        return probe(argv[1], argv[2], std::strtoull(argv[3], nullptr, 10),
                     std::max(1, std::atoi(argv[4])),
                     std::vector<std::string>(argv + 5, argv + argc));
    } catch (const std::exception& e) {
        std::printf("{\"error\": \"%s\"}\n", json_text(e.what()).c_str());
        std::fprintf(stderr, "vurn_first_frame: %s\n", e.what());
        return 1;
    }
}
