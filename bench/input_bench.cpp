// Reading data piped into vurn, as the main loop does it (a poll, then the
// reader takes in what has come, into shared memory, sealed at the end),
// next to `cat > /dev/null` reading the same producer through the same
// kind of pipe, in the same iterations (paired.hpp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child.hpp"
#include "corpus.hpp"
#include "main/input_reader.hpp"
#include "paired.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_input_size = 400'000'000;
// What one turn of the main loop takes in at most (run_app.cpp).
constexpr std::size_t k_read_budget = std::size_t{8} << 20;

// Starts `sh -c script` writing into a pipe; the read end comes back.
pid_t start_producer(const std::string& script, int& read_end) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = start(Child{{"sh", "-c", script}, {}, true}, fds[1]);
    ::close(fds[1]);
    read_end = fds[0];
    return pid;
}

void piped_input(benchmark::State& state) {
    const std::string head = "head -c " + std::to_string(k_input_size) + " /dev/zero";
    const Child reference{{"sh", "-c", head + " | cat > /dev/null"}, {}, false};
    // The input of a run is let go outside the timed part, as vurn keeps it.
    StepsInput input;
    const auto read_as_vurn_does = [&] {
        int fd = -1;
        const pid_t producer = start_producer(head, fd);
        {
            InputReader reader(fd, input);
            pollfd pfd{fd, POLLIN, 0};
            while (reader.reading()) {
                ::poll(&pfd, 1, 100);
                reader.pump(input, k_read_budget);
            }
        }
        ::close(fd);
        if (producer > 0) ::waitpid(producer, nullptr, 0);
        if (input.bytes.size() == k_input_size && input.sealed >= 0) return true;
        state.SkipWithError(("read " + std::to_string(input.bytes.size()) + " bytes").c_str());
        return false;
    };
    const auto cat = [&] {
        if (spawn_and_wait(reference) == 0) return true;
        state.SkipWithError("the reference failed");
        return false;
    };
    PairTimer timer(state);
    for (auto _ : state) {
        if (!timer.run(read_as_vurn_does, cat, [&] { input = StepsInput{}; })) break;
        input = StepsInput{};
    }
}

}  // namespace

void register_input_benchmarks(const Pace& pace) {
    benchmark::RegisterBenchmark("piped_input/400MB", piped_input)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(pace.iterations(6));
}

}  // namespace vurn::bench
