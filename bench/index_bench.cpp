// Taking a whole stream into a line index, for shapes of lines from the
// empty line to a single line of 100 MB, each paired with a memchr count of
// the same lines over the same bytes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "corpus.hpp"
#include "line_shapes.hpp"
#include "paired.hpp"
#include "pipeline/line_index.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_shape_size = 100'000'000;

void index_build(benchmark::State& state, const std::string& bytes) {
    std::size_t lines = 0;
    std::size_t counted = 0;
    {
        PairTimer timer(state);
        for (auto _ : state) {
            timer.run(
                [&] {
                    LineIndex index;
                    index.extend(bytes);
                    lines = index.line_count();
                    benchmark::DoNotOptimize(lines);
                    return true;
                },
                [&] {
                    counted = count_lines(bytes);
                    benchmark::DoNotOptimize(counted);
                    return true;
                });
        }
    }
    if (lines != counted) {
        state.SkipWithError(
            ("lines: " + std::to_string(lines) + ", memchr counts " + std::to_string(counted))
                .c_str());
        return;
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["index_bytes"] = static_cast<double>(build_line_index(bytes).memory_bytes());
}

}  // namespace

void register_index_benchmarks(const Pace& pace) {
    for (const LineShape& shape : k_line_shapes) {
        // Made on the first run and kept for the repeated ones.
        auto text = std::make_shared<std::string>();
        benchmark::RegisterBenchmark((std::string("index/") + shape.name).c_str(),
                                     [text, &shape](benchmark::State& state) {
                                         if (text->empty()) *text = shape.make(k_shape_size);
                                         index_build(state, *text);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(pace.iterations(8));
    }
}

}  // namespace vurn::bench
