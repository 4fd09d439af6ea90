// Taking a whole stream into a line index, for shapes of lines from the
// empty line to a single line of 100 MB, each paired with a memchr count of
// the same lines over the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "corpus.hpp"
#include "paired.hpp"
#include "pipeline/line_index.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_shape_size = 100'000'000;

// What `yes` writes: "y" lines.
std::string yes_lines(std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() + 2 <= size) text += "y\n";
    return text;
}

std::string empty_lines(std::size_t size) { return std::string(size, '\n'); }

// What `seq` writes: the numbers from 1, one a line.
std::string seq_lines(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t n = 1;; ++n) {
        const std::string line = std::to_string(n) + "\n";
        if (text.size() + line.size() > size) break;
        text += line;
    }
    return text;
}

// Log lines of exactly 100 bytes.
std::string log_lines(std::size_t size) {
    std::string text;
    text.reserve(size);
    char line[128];
    for (std::size_t n = 0; text.size() + 100 <= size; ++n) {
        const int length = std::snprintf(line, sizeof line,
                                         "2024-03-14 %02zu:%02zu:%02zu.%03zu INFO  [worker-%02zu] "
                                         "request %07zu served in %3zu ms",
                                         (n / 3600000) % 24, (n / 60000) % 60, (n / 1000) % 60,
                                         n % 1000, n % 32, n, n % 997);
        std::string padded(line, static_cast<std::size_t>(length));
        padded.resize(99, ' ');
        text += padded;
        text += '\n';
    }
    return text;
}

std::string one_line(std::size_t size) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 7) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

struct Shape {
    const char* name;
    std::string (*make)(std::size_t);
};

constexpr Shape k_shapes[] = {
    {"yes", yes_lines},    {"empty", empty_lines}, {"seq", seq_lines},
    {"log100", log_lines}, {"one_line", one_line},
};

// The lines of `bytes` as the index counts them, by memchr from "\n" to "\n".
std::size_t memchr_lines(std::string_view bytes) {
    std::size_t lines = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++lines;
        p = static_cast<const char*>(newline) + 1;
    }
    return lines + (p < end ? 1 : 0);
}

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
                    counted = memchr_lines(bytes);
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
    for (const Shape& shape : k_shapes) {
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
