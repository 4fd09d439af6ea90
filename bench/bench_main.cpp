// The timed benchmarks of vurn, and the writer of the data they read:
//   vurn_bench --write-data=DIR            generate the texts into DIR
//   vurn_bench --data=DIR [--time-scale=X] [benchmark flags]
//                                          run the benchmarks over them
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench_data.hpp"
#include "corpus.hpp"

namespace {

using namespace vurn::bench;

// Takes our own "--name=value" out of argv, leaving the rest to the library.
std::string take_flag(int& argc, char** argv, const char* name) {
    // The "=" is part of the prefix, so "--data" without a value does not match and stays in argv
    // for the library to report as unrecognized.
    const std::string prefix = std::string("--") + name + "=";
    std::string value;
    // Kept arguments move down over the taken ones, starting after argv[0]: with "--data=d
    // --benchmark_filter=x", the filter moves to slot 1 and argc becomes 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            // A repeated flag overwrites the earlier value, so the last one wins; an empty value
            // looks the same to the caller as an absent flag.
            value = argv[i] + prefix.size();
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return value;
}

void write_data(const std::string& dir) {
    const GeneratedText log = log_text(k_big_size);
    write_file(dir + "/" + k_log_file, log.bytes);
    const GeneratedText mixed = mixed_text(k_big_size);
    write_file(dir + "/" + k_mixed_file, mixed.bytes);
    std::printf("%s: %zu bytes, %zu lines, %zu with \"error\"\n", k_log_file, log.bytes.size(),
                log.lines, log.error_lines);
    std::printf("%s: %zu bytes, %zu lines, %zu with \"error\"\n", k_mixed_file, mixed.bytes.size(),
                mixed.lines, mixed.error_lines);
    const GeneratedText search = search_text(k_search_size);
    write_file(dir + "/" + k_search_file, search.bytes);
    // For this text error_lines counts the timeout lines, hence the other label.
    std::printf("%s: %zu bytes, %zu lines, %zu with \"timeout\"\n", k_search_file,
                search.bytes.size(), search.lines, search.error_lines);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string write_dir = take_flag(argc, argv, "write-data");
        if (!write_dir.empty()) {
            write_data(write_dir);
            return 0;
        }
        const std::string data_dir = take_flag(argc, argv, "data");
        if (data_dir.empty()) {
            std::fprintf(stderr, "usage: %s --write-data=DIR | --data=DIR [benchmark flags]\n",
                         argv[0]);
            return 2;
        }
        // Must outlive RunSpecifiedBenchmarks: the first_frame benchmarks keep pointers to its
        // strings rather than copies.
        Corpus corpus;
        corpus.log_path = data_dir + "/" + k_log_file;
        corpus.mixed_path = data_dir + "/" + k_mixed_file;
        corpus.log = read_file(corpus.log_path);
        corpus.mixed = read_file(corpus.mixed_path);
        corpus.search_path = data_dir + "/" + k_search_file;
        corpus.search = read_file(corpus.search_path);

        Pace pace;
        const std::string scale = take_flag(argc, argv, "time-scale");
        // Set before registration, which works out times and iteration counts from it: at 0.5,
        // iterations(3) gives int(1.5 + 0.5) = 2. Text that is not a number makes stod throw,
        // which ends in the handler below with exit code 1.
        if (!scale.empty()) pace.time_scale = std::stod(scale);

        // Initialize takes out the library's own flags and the next call rejects what is left, so
        // every take_flag call has to come before it.
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
        // Not only bookkeeping: this copies and indexes the log text at once, whichever benchmarks
        // are then run.
        register_frame_benchmarks(corpus, pace);
        register_search_benchmarks(corpus, pace);
        register_process_benchmarks(pace);
        register_index_benchmarks(pace);
        register_live_benchmarks(pace);
        register_input_benchmarks(pace);
        register_pipeline_file_benchmarks(pace);
        register_split_benchmarks(pace);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vurn_bench: %s\n", e.what());
        return 1;
    }
}
