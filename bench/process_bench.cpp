// Running steps through the engine, next to the same shell started directly:
// a step that writes 400 MB (capture cost) and a step that does nothing
// (start-up cost of one run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "child.hpp"
#include "corpus.hpp"
#include "main/app.hpp"
#include "pipeline/engine.hpp"
#include "pipeline/step.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_capture_size = 400'000'000;

using Clock = std::chrono::steady_clock;

// Marks the single step dirty and brings it up to date. The old bytes are
// dropped before the clock starts.
void capture_runs(benchmark::State& state, const std::string& command, std::size_t expected_size) {
    App app = make_app(command);
    for (auto _ : state) {
        store_streams(app.steps[0], {}, {});
        app.steps[0].dirty = true;
        const Clock::time_point start = Clock::now();
        compute_upto(app, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (app.steps[0].error || app.steps[0].stdout.size() != expected_size) {
            state.SkipWithError(("step ended with " + app.steps[0].error.value_or("no error") + " after " +
                                 std::to_string(app.steps[0].stdout.size()) + " bytes")
                                    .c_str());
            return;
        }
    }
}

void direct_runs(benchmark::State& state, const std::string& command) {
    Child child{{"sh", "-c", command}, {}, false};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int status = spawn_and_wait(child);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the shell failed");
            return;
        }
    }
}

}  // namespace

void register_process_benchmarks(const Pace& pace) {
    const std::string head = "head -c " + std::to_string(k_capture_size) + " /dev/zero";
    benchmark::RegisterBenchmark("capture/400MB", [head](benchmark::State& s) { capture_runs(s, head, k_capture_size); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(pace.iterations(5))
        ->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("direct/head_cat/400MB",
                                 [head](benchmark::State& s) { direct_runs(s, head + " | cat > /dev/null"); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(pace.iterations(5))
        ->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("capture/true", [](benchmark::State& s) { capture_runs(s, "true", 0); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(pace.min_time(0.1))
        ->Repetitions(7)
        ->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("direct/true", [](benchmark::State& s) { direct_runs(s, "true"); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(pace.min_time(0.1))
        ->Repetitions(7)
        ->DisplayAggregatesOnly(true);
}

}  // namespace vurn::bench
