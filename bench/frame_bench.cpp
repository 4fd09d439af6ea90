// Frames of the output pane over a big stream, each paired with the same
// frame over 1 KB: steady frames (the line index and wrap index already built
// by an earlier frame) and scroll keys followed by their frame. As
// information, the same frames over a text that just fills the pane, and the
// frames after new bytes, which index and sum up the stream a slice at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench_data.hpp"
#include "corpus.hpp"
#include "interaction/keys.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "paired.hpp"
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
    c->app.view.wrap = view.wrap;
    if (view.query) {
        c->app.session.search.query = std::string(k_frame_query);
        recompute_matches(c->app.session);
        advance_search(c->app.session, c->app.view, c->app.steps);
    }
    // The first frames build what the later ones reuse.
    do {
        draw_frame(c->buf, c->app.steps, c->app.input, c->app.session, c->app.view, c->cache);
    } while (c->cache.more_work);
    return c;
}

bool draw(FrameCase& c) {
    draw_frame(c.buf, c.app.steps, c.app.input, c.app.session, c.app.view, c.cache);
    benchmark::DoNotOptimize(c.buf.cell(0, 0));
    return true;
}

// The big, the 1 KB and the pane-filling case of one view, made on the first
// run of its benchmark and kept for the later ones, so that the library's
// repeated calls do not build them again.
struct Sources {
    std::shared_ptr<const Step> big;
    std::shared_ptr<const Step> small;
    std::shared_ptr<const Step> full;
};

class LazyCases {
  public:
    LazyCases(Sources sources, View view) : sources_(std::move(sources)), view_(view) {}
    void make() {
        if (big_) return;
        big_ = frame_case(*sources_.big, view_);
        small_ = frame_case(*sources_.small, view_);
        full_ = frame_case(*sources_.full, view_);
    }
    FrameCase& big() { return *big_; }
    FrameCase& small() { return *small_; }
    FrameCase& full() { return *full_; }

  private:
    Sources sources_;
    View view_;
    std::unique_ptr<FrameCase> big_, small_, full_;
};

void steady_frames(benchmark::State& state, LazyCases& cases) {
    cases.make();
    {
        PairTimer timer(state);
        for (auto _ : state) {
            timer.run([&] { return draw(cases.big()); }, [&] { return draw(cases.small()); });
            timer.also("full_pane_ns", [&] { return draw(cases.full()); });
        }
    }
    state.counters["lines"] =
        static_cast<double>(stream_index(cases.big().app.steps[0], Stream::Stdout).line_count());
    state.counters["matches"] = static_cast<double>(cases.big().app.session.search.matches.size());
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

// The key and the frame after it. Before it, untimed, the view goes back to
// the top when an offset would soon saturate (and always for "G"), so that
// every key really moves a long text.
void key_frames(benchmark::State& state, LazyCases& cases, const ScrollKey& scroll) {
    cases.make();
    const bool to_end = scroll.key.code == KeyCode::Char && scroll.key.ch == U'G';
    const auto press = [&](FrameCase& c) {
        handle_key(c.app.session, c.app.view, c.app.steps, scroll.key);
        return draw(c);
    };
    PairTimer timer(state);
    for (auto _ : state) {
        for (FrameCase* c : {&cases.big(), &cases.small()}) {
            if (to_end || c->app.view.v_scroll > 60000) c->app.view.v_scroll = 0;
        }
        timer.run([&] { return press(cases.big()); }, [&] { return press(cases.small()); });
    }
}

// The frames after new bytes were stored, each indexing and summing up a
// slice of the stream, until no work is left. The time is the first frame's;
// counters give the longest frame, all of them together and their number.
void first_frames(benchmark::State& state, const std::string& text, const View& view) {
    FrameCase c;
    c.app.steps = {new_step("cat log100mb.txt")};
    c.app.steps[0].dirty = false;
    c.app.view.wrap = view.wrap;
    double longest = 0;
    double total = 0;
    double frames = 0;
    for (auto _ : state) {
        store_streams(c.app.steps[0], text, {});
        c.cache = PaneCache{};
        double first = -1;
        do {
            const Clock::time_point start = Clock::now();
            draw_frame(c.buf, c.app.steps, c.app.input, c.app.session, c.app.view, c.cache);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (first < 0) first = seconds;
            longest = std::max(longest, seconds);
            total += seconds;
            ++frames;
        } while (c.cache.more_work);
        state.SetIterationTime(first);
    }
    using benchmark::Counter;
    state.counters["longest_frame_ns"] = Counter(longest * 1e9);
    state.counters["settled_ns"] = Counter(total * 1e9, Counter::kAvgIterations);
    state.counters["frames"] = Counter(frames, Counter::kAvgIterations);
}

}  // namespace

void register_frame_benchmarks(const Corpus& corpus, const Pace& pace) {
    const Sources sources{
        std::make_shared<const Step>(loaded_step(corpus.log)),
        std::make_shared<const Step>(loaded_step(leading_lines(corpus.log, k_small_size))),
        // Enough lines to fill the pane, unlike 1 KB: tells the cost of the
        // text's size apart from that of the rows drawn.
        std::make_shared<const Step>(loaded_step(leading_lines(corpus.log, 8 * k_small_size))),
    };
    for (const View& view : k_views) {
        auto cases = std::make_shared<LazyCases>(sources, view);
        benchmark::RegisterBenchmark(
            (std::string("frame/") + view.name).c_str(),
            [cases](benchmark::State& state) { steady_frames(state, *cases); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(pace.min_time(0.4));
    }
    for (const ScrollKey& scroll : k_scroll_keys) {
        auto cases = std::make_shared<LazyCases>(sources, View{"nowrap", false, false});
        benchmark::RegisterBenchmark(
            (std::string("key_frame/") + scroll.name).c_str(),
            [cases, &scroll](benchmark::State& state) { key_frames(state, *cases, scroll); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(pace.min_time(0.4));
    }
    const std::pair<const char*, const std::string*> texts[] = {{"", &corpus.log},
                                                                {"mixed_", &corpus.mixed}};
    for (const auto& [prefix, text] : texts) {
        for (const View& view : {k_views[0], k_views[1]}) {
            register_once_each(
                std::string("first_frame/") + prefix + view.name, pace,
                [text, view](benchmark::State& state) { first_frames(state, *text, view); });
        }
    }
}

}  // namespace vurn::bench
