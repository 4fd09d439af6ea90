// Rebuilding the match list over a big stream, next to the same search done
// by grep as a whole process over the same bytes in a cached file. The match
// counts of both are compared, so a fast but wrong search fails loudly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "child.hpp"
#include "corpus.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "paired.hpp"
#include "pipeline/step.hpp"

namespace vurn::bench {

namespace {

constexpr const char* k_query = "Error";

using Clock = std::chrono::steady_clock;

Child grep_count(const std::string& path) {
    return Child{{"grep", "-c", "-i", k_query, path}, utf8_environment()};
}

// Also warms the page cache for the timed runs.
std::size_t grep_matches(const std::string& path) {
    const std::string count = spawn_and_read(grep_count(path));
    return count.empty() ? 0 : std::stoul(count);
}

std::unique_ptr<App> search_app(const std::string& text) {
    auto app = std::make_unique<App>();
    app->steps = {new_step("cat data")};
    store_streams(app->steps[0], text, {});
    app->steps[0].dirty = false;
    app->session.search.query = k_query;
    return app;
}

// With the line index built, as when the user types a query over a stream
// already on screen; paired with grep counting the same lines in the file.
// grep's stdout is a pipe read to the end: with /dev/null as its output, grep
// would stop at the first match instead of counting.
void steady_search(benchmark::State& state, const std::string& text, const std::string& path) {
    const std::unique_ptr<App> app = search_app(text);
    stream_index(app->steps[0], Stream::Stdout);
    recompute_matches(app->session);
    advance_search(app->session, app->view, app->steps);
    const std::size_t expected = grep_matches(path);
    if (app->session.search.matches.size() != expected) {
        state.SkipWithError(("matching lines: " + std::to_string(app->session.search.matches.size()) +
                             ", grep counts " + std::to_string(expected))
                                .c_str());
        return;
    }
    const Child grep = grep_count(path);
    {
        PairTimer timer(state);
        for (auto _ : state) {
            const bool ok = timer.run(
                [&] {
                    recompute_matches(app->session);
                    advance_search(app->session, app->view, app->steps);
                    benchmark::DoNotOptimize(app->session.search.matches.data());
                    return true;
                },
                [&] {
                    if (!spawn_and_read(grep).empty()) return true;
                    state.SkipWithError("grep printed nothing");
                    return false;
                });
            if (!ok) break;
        }
    }
    state.counters["matches"] = static_cast<double>(app->session.search.matches.size());
}

// Straight after new bytes were stored: the line index is built first.
void cold_search(benchmark::State& state, const std::string& text) {
    const std::unique_ptr<App> app = search_app(text);
    for (auto _ : state) {
        store_streams(app->steps[0], text, {});
        const Clock::time_point start = Clock::now();
        recompute_matches(app->session);
        advance_search(app->session, app->view, app->steps);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["matches"] = static_cast<double>(app->session.search.matches.size());
}

}  // namespace

void register_search_benchmarks(const Corpus& corpus, const Pace& pace) {
    struct Text {
        const char* name;
        const std::string* bytes;
        const std::string* path;
    };
    const Text texts[] = {{"ascii", &corpus.log, &corpus.log_path},
                          {"mixed", &corpus.mixed, &corpus.mixed_path}};
    for (const Text& t : texts) {
        benchmark::RegisterBenchmark(
            (std::string("search/") + t.name).c_str(),
            [t](benchmark::State& state) { steady_search(state, *t.bytes, *t.path); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(pace.iterations(6));
        register_once_each(std::string("search_cold/") + t.name, pace,
                           [t](benchmark::State& state) { cold_search(state, *t.bytes); });
    }
}

}  // namespace vurn::bench
