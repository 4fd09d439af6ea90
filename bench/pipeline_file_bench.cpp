// Finding the pipeline in a pipeline file: the whole file streams past the
// scan (every byte checked, only the chosen line kept), next to reading the
// same bytes in the same chunks without looking at them, in the same
// iterations (paired.hpp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "main/command_line.hpp"
#include "paired.hpp"

namespace vurn::bench {

namespace {

constexpr std::size_t k_chunk = std::size_t{1} << 16;

// A file holding `head`, extended with a hole to `size` bytes.
std::string make_file(const std::string& head, off_t size) {
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       "/vurn-pipeline-file-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    const bool written =
        ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
        (size == 0 || ::ftruncate(fd, size) == 0);
    ::close(fd);
    return written ? path : std::string();
}

// Reads up to `bytes` of the file in the scan's chunks, and nothing else.
bool read_plainly(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> chunk(k_chunk);
    std::size_t total = 0;
    ssize_t n;
    while (total < bytes && (n = ::read(fd, chunk.data(), chunk.size())) > 0) {
        total += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(chunk.data());
    ::close(fd);
    return true;
}

// `expected` is the pipeline found; the path itself when the file is no
// pipeline file. `reference_bytes` is what the scan has to read of it.
void pipeline_file(benchmark::State& state, const std::string& head, off_t size,
                   const std::string& expected, std::size_t reference_bytes) {
    const std::string path = make_file(head, size);
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    const std::string want = expected.empty() ? path : expected;
    const auto resolve = [&] {
        if (resolve_pipeline(path) == want) return true;
        state.SkipWithError("a different pipeline");
        return false;
    };
    const auto reference = [&] { return read_plainly(path, reference_bytes); };
    {
        PairTimer timer(state);
        for (auto _ : state) {
            if (!timer.run(resolve, reference)) break;
        }
    }
    ::unlink(path.c_str());
}

std::string comments(std::size_t at_least) {
    std::string text;
    while (text.size() < at_least) text += "# a comment line, skipped like every one before it\n";
    return text;
}

}  // namespace

void register_pipeline_file_benchmarks(const Pace& pace) {
    const std::string many = comments(1'200'000);
    benchmark::RegisterBenchmark("pipeline_file/comments_1.2MB",
                                 [many](benchmark::State& state) {
                                     pipeline_file(state, many + "sort | uniq -c\n", 0,
                                                   "sort | uniq -c", SIZE_MAX);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(pace.min_time(0.5));
    // Its first line never ends: a file problem once the bound is passed.
    benchmark::RegisterBenchmark("pipeline_file/sparse_8GB",
                                 [](benchmark::State& state) {
                                     pipeline_file(state, "", off_t{8} << 30, "",
                                                   std::size_t{1} << 20);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(pace.min_time(0.5));
}

}  // namespace vurn::bench
