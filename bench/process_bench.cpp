// Running steps through the engine, next to the same shell started directly:
// a step that writes 400 MB (capture cost) and a step that does nothing
// (start-up cost of one run, held against a bare start of the same shape:
// its own session, /dev/null in, two pipes read to their end).
#include <benchmark/benchmark.h>

#include <string>

#include "child.hpp"
#include "corpus.hpp"
#include "main/app.hpp"
#include "paired.hpp"
#include "pipeline/engine.hpp"
#include "pipeline/step.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_capture_size = 400'000'000;

// Each iteration brings the single step up to date through the engine, and
// runs the same command directly. The step's old bytes are dropped before
// the clock starts.
//
// The first run of each goes before the paired iterations and is reported on
// its own (counters first_ns and first_reference_ns): a process that has not
// yet captured this much has its memory found and zeroed by the kernel on
// the way (for huge pages, compacted first), which later runs reuse, while
// the reference reads into one small buffer throughout.
void capture_runs(benchmark::State& state, const std::string& command, std::size_t expected_size,
                  const std::string& direct_command, bool same_shape_reference) {
    App app = make_app(command);
    Step& step = app.steps[0];
    const Child direct{{"sh", "-c", direct_command}, {}, false};
    const auto captured = [&] {
        run_steps_up_to(app.steps, 0, [](std::size_t, const std::string& text, const Bytes*) {
            return run_shell(text);
        });
        if (!step.error && step.out.size() == expected_size) return true;
        state.SkipWithError(("the step ended with " + step.error.value_or("no error") + " after " +
                             std::to_string(step.out.size()) + " bytes")
                                .c_str());
        return false;
    };
    const auto ran_directly = [&] {
        const int status = same_shape_reference ? spawn_captured_shape_and_wait(direct) : spawn_and_wait(direct);
        if (status == 0) return true;
        state.SkipWithError("the direct run failed");
        return false;
    };
    const auto forget_result = [&] {
        store_streams(step, {}, {});
        step.dirty = true;
    };

    forget_result();
    const double first_s = seconds_of(captured);
    const double first_reference_s = seconds_of(ran_directly);
    if (first_s < 0 || first_reference_s < 0) return;
    state.counters["first_ns"] = first_s * 1e9;
    state.counters["first_reference_ns"] = first_reference_s * 1e9;

    PairTimer timer(state);
    for (auto _ : state) {
        forget_result();
        if (!timer.run(captured, ran_directly)) break;
    }
}

}  // namespace

void register_process_benchmarks(const Pace& pace) {
    const std::string head = "head -c " + std::to_string(k_capture_size) + " /dev/zero";
    benchmark::RegisterBenchmark("capture/400MB",
                                 [head](benchmark::State& s) {
                                     capture_runs(s, head, k_capture_size,
                                                  head + " | cat > /dev/null", false);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(pace.iterations(8));
    benchmark::RegisterBenchmark("capture/true",
                                 [](benchmark::State& s) { capture_runs(s, "true", 0, "true", true); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(pace.min_time(1.0));
}

}  // namespace vurn::bench
