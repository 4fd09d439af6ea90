// Splitting 1 MiB of pipeline text nested 10 000 levels deep, paired with
// the same commands at the top level: the nesting the scanner keeps on its
// stack must not make it slower than the plain scan.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "paired.hpp"
#include "pipeline/pipeline_text.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_text_size = 1 << 20;
constexpr std::size_t k_depth = 10'000;

// Commands without a single bar, so that both texts are one step and the
// two splits make the same result.
constexpr const char* k_commands = "echo a && grep -v b || sort -k2; ";

// Openers of every kind of level, each with its closer.
constexpr std::array<std::pair<const char*, const char*>, 8> k_levels = {{
    {"$(", ")"},
    {"( ", " )"},
    {"{ ", "; }"},
    {"\"$(", ")\""},
    {"if a; then ", "; fi"},
    {"while a; do ", "; done"},
    {"case x in a|b) ", ";; esac"},
    {"`", "`"},
}};

std::string fill(std::string text, std::size_t size) {
    const std::string commands = k_commands;
    while (text.size() + commands.size() <= size) text += commands;
    return text;
}

std::string flat_text() { return fill("", k_text_size); }

// Backquotes do not nest without escapes, so there is one, innermost.
std::string nested_text() {
    std::string open;
    std::vector<const char*> closers;
    for (std::size_t i = 0; i + 1 < k_depth; ++i) {
        const auto& [opener, closer] = k_levels[i % (k_levels.size() - 1)];
        open += opener;
        closers.push_back(closer);
    }
    open += k_levels.back().first;
    closers.push_back(k_levels.back().second);
    std::string close;
    for (auto c = closers.rbegin(); c != closers.rend(); ++c) close += *c;
    return fill(open, k_text_size - close.size() - 1) + "x" + close;
}

void split_nested(benchmark::State& state, const std::string& nested, const std::string& flat) {
    std::size_t nested_steps = 0;
    std::size_t flat_steps = 0;
    {
        PairTimer timer(state);
        for (auto _ : state) {
            timer.run(
                [&] {
                    nested_steps = split_pipeline(nested).size();
                    benchmark::DoNotOptimize(nested_steps);
                    return true;
                },
                [&] {
                    flat_steps = split_pipeline(flat).size();
                    benchmark::DoNotOptimize(flat_steps);
                    return true;
                });
        }
    }
    if (nested_steps != 1 || flat_steps != 1) {
        state.SkipWithError(("steps: " + std::to_string(nested_steps) + " nested, " +
                             std::to_string(flat_steps) + " flat, not 1 each")
                                .c_str());
        return;
    }
    state.counters["bytes"] = static_cast<double>(nested.size());
}

}  // namespace

void register_split_benchmarks(const Pace& pace) {
    benchmark::RegisterBenchmark("split/nested_10000",
                                 [](benchmark::State& state) {
                                     static const std::string nested = nested_text();
                                     static const std::string flat = flat_text();
                                     split_nested(state, nested, flat);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(pace.min_time(1.0));
}

}  // namespace vurn::bench
