// Frames of the output pane over a big and a small stream: steady frames
// (the line index and wrap index already built by an earlier frame), scroll
// keys followed by their frame, and, as information, the first frame that
// builds those indexes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "bench_data.hpp"
#include "corpus.hpp"
#include "interaction/keys.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "pipeline/step.hpp"
#include "screen/screen.hpp"

namespace vurn::bench {

namespace {

constexpr std::uint16_t k_width = 200;
constexpr std::uint16_t k_height = 50;

using Clock = std::chrono::steady_clock;

// A clean step holding the text, its line index already built, so that the
// copies the cases make share it.
Step loaded_step(std::string_view text) {
    Step step = new_step("cat log100mb.txt");
    store_streams(step, std::string(text), {});
    step.dirty = false;
    stream_index(step, Stream::Stdout);
    return step;
}

struct View {
    const char* name;
    bool wrap;
    bool query;
};

constexpr View k_views[] = {
    {"nowrap", false, false},
    {"wrap", true, false},
    {"query", false, true},
    {"wrap_query", true, true},
};

struct FrameCase {
    App app;
    PaneCache cache;
    Buffer buf{k_width, k_height};
};

std::unique_ptr<FrameCase> frame_case(const Step& step, const View& view) {
    auto c = std::make_unique<FrameCase>();
    c->app.steps = {step};
    c->app.wrap = view.wrap;
    if (view.query) {
        c->app.search_query = std::string(k_frame_query);
        recompute_matches(c->app);
    }
    // The first frame builds what the later ones reuse.
    draw_frame(c->buf, c->app, c->cache);
    return c;
}

// A case made on the first run of its benchmark and kept for the later ones,
// so that the library's repeated calls do not build it again.
class LazyCase {
  public:
    explicit LazyCase(std::function<std::unique_ptr<FrameCase>()> make) : make_(std::move(make)) {}
    FrameCase& get() {
        if (!value_) value_ = make_();
        return *value_;
    }

  private:
    std::function<std::unique_ptr<FrameCase>()> make_;
    std::unique_ptr<FrameCase> value_;
};

void steady_frames(benchmark::State& state, LazyCase& lazy) {
    FrameCase& c = lazy.get();
    for (auto _ : state) {
        draw_frame(c.buf, c.app, c.cache);
        benchmark::DoNotOptimize(c.buf.cell(0, 0));
    }
    state.counters["lines"] = static_cast<double>(line_count(*stream_index(c.app.steps[0], Stream::Stdout)));
    state.counters["matches"] = static_cast<double>(c.app.matches.size());
}

struct ScrollKey {
    const char* name;
    KeyEvent key;
};

const ScrollKey k_scroll_keys[] = {
    {"j", KeyEvent{KeyCode::Char, U'j'}},
    {"G", KeyEvent{KeyCode::Char, U'G'}},
    {"PageDown", KeyEvent{KeyCode::PageDown}},
};

// Times the key and the frame after it. Between iterations, untimed, the
// view goes back to the top before an offset would saturate, so that every
// key really moves a long text.
void key_frames(benchmark::State& state, LazyCase& lazy, const ScrollKey& scroll) {
    FrameCase& c = lazy.get();
    const bool to_end = scroll.key.code == KeyCode::Char && scroll.key.ch == U'G';
    for (auto _ : state) {
        if (to_end || c.app.v_scroll > 60000) c.app.v_scroll = 0;
        const Clock::time_point start = Clock::now();
        handle_key(c.app, scroll.key);
        draw_frame(c.buf, c.app, c.cache);
        benchmark::DoNotOptimize(c.buf.cell(0, 0));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["v_scroll"] = c.app.v_scroll;
}

// The first frame after new bytes were stored: builds the line index (and,
// with wrapping, the wrap index) before drawing.
void first_frames(benchmark::State& state, const std::string& text, const View& view) {
    FrameCase c;
    c.app.steps = {new_step("cat log100mb.txt")};
    c.app.steps[0].dirty = false;
    c.app.wrap = view.wrap;
    for (auto _ : state) {
        store_streams(c.app.steps[0], text, {});
        c.cache = PaneCache{};
        const Clock::time_point start = Clock::now();
        draw_frame(c.buf, c.app, c.cache);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

void register_frame_benchmarks(const Corpus& corpus, const Pace& pace) {
    struct Size {
        const char* name;
        std::shared_ptr<const Step> step;
    };
    const Size sizes[] = {
        {"100MB", std::make_shared<const Step>(loaded_step(corpus.log))},
        {"1KB", std::make_shared<const Step>(loaded_step(leading_lines(corpus.log, k_small_size)))},
        // Enough lines to fill the pane, unlike 1 KB: tells the cost of the
        // text's size apart from that of the rows drawn.
        {"8KB", std::make_shared<const Step>(loaded_step(leading_lines(corpus.log, 8 * k_small_size)))},
    };
    for (const View& view : k_views) {
        for (const Size& size : sizes) {
            auto lazy = std::make_shared<LazyCase>([step = size.step, &view] { return frame_case(*step, view); });
            benchmark::RegisterBenchmark((std::string("frame/") + view.name + "/" + size.name).c_str(),
                                         [lazy](benchmark::State& state) { steady_frames(state, *lazy); })
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(pace.min_time(0.05))
                ->Repetitions(7)
                ->DisplayAggregatesOnly(true);
        }
    }
    for (const ScrollKey& scroll : k_scroll_keys) {
        for (const Size& size : {sizes[0], sizes[1]}) {
            auto lazy = std::make_shared<LazyCase>(
                [step = size.step] { return frame_case(*step, View{"nowrap", false, false}); });
            benchmark::RegisterBenchmark((std::string("key_frame/") + scroll.name + "/" + size.name).c_str(),
                                         [lazy, &scroll](benchmark::State& state) { key_frames(state, *lazy, scroll); })
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(pace.min_time(0.05))
                ->Repetitions(7)
                ->DisplayAggregatesOnly(true);
        }
    }
    const std::string* text = &corpus.log;
    for (const View& view : {k_views[0], k_views[1]}) {
        benchmark::RegisterBenchmark((std::string("first_frame/") + view.name + "/100MB").c_str(),
                                     [text, view](benchmark::State& state) { first_frames(state, *text, view); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
        ->Repetitions(pace.iterations(3))
        ->DisplayAggregatesOnly(true);
    }
}

}  // namespace vurn::bench
