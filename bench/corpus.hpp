// What the timed benchmarks share: the generated texts, read back from the
// files that the search references also read, and the registration of each
// group of benchmarks over them.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>

namespace vurn::bench {

struct Corpus {
    std::string log_path;    // ~100 MB of ASCII log lines
    std::string mixed_path;  // ~100 MB of Greek, accented Latin and ASCII
    std::string log;
    std::string mixed;
    std::string search_path;  // ~500 MB of log lines for the search (search_text)
    std::string search;
};

// File names inside the data directory.
inline constexpr const char* k_log_file = "log100mb.txt";
inline constexpr const char* k_mixed_file = "mixed100mb.txt";
inline constexpr const char* k_search_file = "search500mb.txt";

// Sizes of the big and the reference text.
inline constexpr std::size_t k_big_size = 100'000'000;
inline constexpr std::size_t k_small_size = 1'000;
// The size of the search text: near the limit of a captured stream.
inline constexpr std::size_t k_search_size = 500'000'000;

// How long each benchmark runs: `time_scale` multiplies every minimum time
// and fixed iteration count (above 1 to profile one benchmark at length).
struct Pace {
    double time_scale = 1.0;
    double min_time(double seconds) const { return seconds * time_scale; }
    int iterations(int n) const { return std::max(1, static_cast<int>(n * time_scale + 0.5)); }
};

// A figure that happens once per fresh state (an index built, a first
// search): one timed iteration per repetition, reported as aggregates.
template <class Body>
void register_once_each(const std::string& name, const Pace& pace, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(pace.iterations(3))
        ->DisplayAggregatesOnly(true);
}

void register_frame_benchmarks(const Corpus& corpus, const Pace& pace);
void register_search_benchmarks(const Corpus& corpus, const Pace& pace);
void register_process_benchmarks(const Pace& pace);
void register_index_benchmarks(const Pace& pace);
void register_live_benchmarks(const Pace& pace);
void register_input_benchmarks(const Pace& pace);
void register_pipeline_file_benchmarks(const Pace& pace);
void register_split_benchmarks(const Pace& pace);

}  // namespace vurn::bench
