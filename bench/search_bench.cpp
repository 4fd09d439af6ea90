// The search over big streams. Rebuilding the match list of 100 MB next to
// grep as a whole process over the same bytes in a cached file; and near
// the limit, 500 MB of log text searched as the loop does it (the keys of
// the prompt, then frames, each with its slice of the search on the cores,
// until the search ends), next to one thread's memmem scan of the same
// bytes. The match counts are held against grep -c -i in a UTF-8 locale, so
// a fast but wrong search fails loudly.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "child.hpp"
#include "corpus.hpp"
#include "interaction/keys.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "paired.hpp"
#include "pipeline/step.hpp"
#include "platform/unicode.hpp"
#include "platform/work_pool.hpp"
#include "screen/screen.hpp"

namespace vurn::bench {

namespace {

constexpr const char* k_query = "Error";
constexpr std::uint16_t k_width = 200;
constexpr std::uint16_t k_height = 50;

using Clock = std::chrono::steady_clock;

Child grep_count(const std::string& path, const std::string& query) {
    return Child{{"grep", "-c", "-i", "--", query, path}, utf8_environment()};
}

// Also warms the page cache for the timed runs.
std::size_t grep_matches(const std::string& path, const std::string& query) {
    const std::string count = spawn_and_read(grep_count(path, query));
    return count.empty() ? 0 : std::stoul(count);
}

bool counts_agree(benchmark::State& state, std::size_t found, const std::string& path,
                  const std::string& query) {
    const std::size_t expected = grep_matches(path, query);
    if (found == expected) return true;
    state.SkipWithError(("matching lines of \"" + query + "\": " + std::to_string(found) +
                         ", grep counts " + std::to_string(expected))
                            .c_str());
    return false;
}

std::unique_ptr<App> search_app(const std::string& text) {
    auto app = std::make_unique<App>();
    app->steps = {new_step("cat data")};
    store_streams(app->steps[0], text, {});
    app->steps[0].dirty = false;
    app->session.search.query = k_query;
    return app;
}

void search_to_the_end(App& app) {
    recompute_matches(app.session);
    advance_search(app.session, app.view, app.steps);
}

// With the line index built, as when the user types a query over a stream
// already on screen; paired with grep counting the same lines in the file.
// grep's stdout is a pipe read to the end: with /dev/null as its output, grep
// would stop at the first match instead of counting.
void steady_search(benchmark::State& state, const std::string& text, const std::string& path) {
    const std::unique_ptr<App> app = search_app(text);
    stream_index(app->steps[0], Stream::Stdout);
    search_to_the_end(*app);
    if (!counts_agree(state, app->session.search.matches.size(), path, k_query)) return;
    const Child grep = grep_count(path, k_query);
    {
        PairTimer timer(state);
        for (auto _ : state) {
            const bool ok = timer.run(
                [&] {
                    search_to_the_end(*app);
                    benchmark::DoNotOptimize(app->session.search.matches.size());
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
        search_to_the_end(*app);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["matches"] = static_cast<double>(app->session.search.matches.size());
}

// The lines that hold the query, found by memmem on one thread, as a
// plain search for the exact bytes would count them.
std::size_t memmem_lines(std::string_view text, std::string_view query) {
    std::size_t lines = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (const void* hit =
               ::memmem(at, static_cast<std::size_t>(end - at), query.data(), query.size())) {
        ++lines;
        const void* newline =
            std::memchr(hit, '\n', static_cast<std::size_t>(end - static_cast<const char*>(hit)));
        if (!newline) break;
        at = static_cast<const char*>(newline) + 1;
    }
    return lines;
}

// The main loop's part in a search, with a Buffer for the terminal: keys
// go to the key handler; each frame gives the search its slice, then draws.
struct SearchScreen {
    App app;
    PaneCache cache;
    Buffer frame{k_width, k_height};
    SearchPace pace{.time = k_search_slice};
    // Over the frames since the last reset.
    std::size_t frames = 0;
    Clock::duration longest_frame{};
};

void draw_frames(SearchScreen& s) {
    do {
        const Clock::time_point start = Clock::now();
        advance_search(s.app.session, s.app.view, s.app.steps, s.pace);
        draw_frame(s.frame, s.app.steps, s.app.input, s.app.session, s.app.view, s.cache);
        benchmark::DoNotOptimize(s.frame.cell(0, 0));
        s.longest_frame = std::max(s.longest_frame, Clock::now() - start);
        ++s.frames;
    } while (s.app.session.search.searching || s.cache.more_work);
}

void press(SearchScreen& s, const KeyEvent& key) {
    handle_key(s.app.session, s.app.view, s.app.steps, key);
}
KeyEvent chr(char32_t c) { return {KeyCode::Char, c, 0, KeyKind::Press}; }

// The prompt open and empty, the step's pane drawn.
void open_prompt(SearchScreen& s) {
    press(s, {KeyCode::Esc, 0, 0, KeyKind::Press});
    press(s, chr('/'));
    draw_frames(s);
    s.frames = 0;
    s.longest_frame = {};
}

// Keys that come together, as typed ahead or pasted, are carried out one
// after the other with no frame between them; a key at a time has its
// frames before the next comes.
void type_query(SearchScreen& s, const std::u32string& query, bool at_once) {
    for (const char32_t c : query) {
        press(s, chr(c));
        if (!at_once) draw_frames(s);
    }
    if (at_once) draw_frames(s);
}

std::unique_ptr<SearchScreen> search_screen(const std::string& text) {
    auto s = std::make_unique<SearchScreen>();
    s->app.steps = {new_step("cat search500mb.txt")};
    store_streams(s->app.steps[0], text, {});
    s->app.steps[0].dirty = false;
    stream_index(s->app.steps[0], Stream::Stdout);
    draw_frames(*s);
    return s;
}

struct SearchCase {
    const char* name;
    const char* query;
    bool at_once;
    std::size_t threads;  // 0: the shared pool
};

// The screen over the search text, made on the first run that needs it and
// kept for the others.
class LazyScreen {
  public:
    explicit LazyScreen(const std::string& text) : text_(text) {}
    SearchScreen& get() {
        if (!screen_) screen_ = search_screen(text_);
        return *screen_;
    }

  private:
    const std::string& text_;
    std::unique_ptr<SearchScreen> screen_;
};

// From the first key of the query to the frame that shows the search
// ended, paired with memmem finding the query's lines on one thread.
void typed_search(benchmark::State& state, LazyScreen& lazy, const Corpus& corpus,
                  const SearchCase& c) {
    SearchScreen& s = lazy.get();
    std::unique_ptr<WorkPool> own = c.threads > 0 ? std::make_unique<WorkPool>(c.threads) : nullptr;
    s.pace.pool = own.get();
    const std::u32string query = decode_utf8(c.query);
    open_prompt(s);
    type_query(s, query, c.at_once);
    const std::size_t found = s.app.session.search.matches.size();
    if (!counts_agree(state, found, corpus.search_path, c.query)) return;
    const Child grep = grep_count(corpus.search_path, c.query);
    std::size_t frames = 0;
    Clock::duration longest{};
    {
        PairTimer timer(state);
        for (auto _ : state) {
            open_prompt(s);
            std::size_t lines = 0;
            const bool ok = timer.run(
                [&] {
                    type_query(s, query, c.at_once);
                    return s.app.session.search.matches.size() == found;
                },
                [&] {
                    lines = memmem_lines(corpus.search, c.query);
                    benchmark::DoNotOptimize(lines);
                    return true;
                });
            if (!ok) {
                state.SkipWithError("the search found another count on another run");
                break;
            }
            frames += s.frames;
            longest = std::max(longest, s.longest_frame);
            timer.also("grep_ns", [&] { return !spawn_and_read(grep).empty(); });
        }
    }
    s.pace.pool = nullptr;
    const double iterations =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["matches"] = static_cast<double>(found);
    state.counters["frames"] = static_cast<double>(frames) / iterations;
    state.counters["longest_frame_ns"] = std::chrono::duration<double, std::nano>(longest).count();
    state.counters["match_bytes"] =
        static_cast<double>(s.app.session.search.matches.memory_bytes());
}

// One line of 40 MB of German and Greek words, with the query at its very
// end, so that the whole line is read: a key pressed while its search goes
// on, timed with the frame that shows it, as the loop carries it out. The
// key (Backspace, then the character again) edits the query, so that the
// search starts over under it.
std::string long_line_text() {
    std::string line;
    while (line.size() < 40'000'000) line += "Die Stra\u00dfe ist gro\u00df, \u03a3\u0391\u03a3 ";
    return "head\n" + line + "STRA\u00dfEN\ntail\n";
}

void key_in_long_line_search(benchmark::State& state) {
    static const std::string text = long_line_text();
    SearchScreen s;
    s.app.steps = {new_step("cat line40mb.txt")};
    store_streams(s.app.steps[0], text, {});
    s.app.steps[0].dirty = false;
    stream_index(s.app.steps[0], Stream::Stdout);
    draw_frames(s);
    const std::u32string query = U"stra\u00dfen";
    Clock::duration longest_key{};
    std::size_t frames = 0;
    for (auto _ : state) {
        open_prompt(s);
        for (const char32_t c : query) press(s, chr(c));
        // A few frames into the line's search, as a user types on.
        Clock::duration one{};
        for (int f = 0; f < 3; ++f) {
            const Clock::time_point start = Clock::now();
            advance_search(s.app.session, s.app.view, s.app.steps, s.pace);
            draw_frame(s.frame, s.app.steps, s.app.input, s.app.session, s.app.view, s.cache);
            s.longest_frame = std::max(s.longest_frame, Clock::now() - start);
        }
        if (!s.app.session.search.searching) {
            state.SkipWithError("the search of the long line ended within three frames");
            break;
        }
        for (const KeyEvent& key :
             {KeyEvent{KeyCode::Backspace, 0, 0, KeyKind::Press}, chr(U'n')}) {
            const Clock::time_point start = Clock::now();
            press(s, key);
            advance_search(s.app.session, s.app.view, s.app.steps, s.pace);
            draw_frame(s.frame, s.app.steps, s.app.input, s.app.session, s.app.view, s.cache);
            benchmark::DoNotOptimize(s.frame.cell(0, 0));
            one = std::max(one, Clock::now() - start);
        }
        state.SetIterationTime(std::chrono::duration<double>(one).count());
        longest_key = std::max(longest_key, one);
        draw_frames(s);
        frames += s.frames;
        if (s.app.session.search.matches.size() != 1) {
            state.SkipWithError("the long line's search did not find the one matching line");
            break;
        }
    }
    const double iterations =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["frames"] = static_cast<double>(frames) / iterations;
    state.counters["longest_key_ns"] =
        std::chrono::duration<double, std::nano>(longest_key).count();
    state.counters["longest_frame_ns"] =
        std::chrono::duration<double, std::nano>(s.longest_frame).count();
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

    static const SearchCase cases[] = {
        {"t", "t", true, 0},
        {"timeout", "timeout", true, 0},
        {"strasse", "straße", true, 0},
        {"timeout_by_key", "timeout", false, 0},
        {"timeout_one_thread", "timeout", true, 1},
        // A machine with two cores: no frame may take much longer.
        {"t_two_threads", "t", true, 2},
        {"timeout_by_key_two_threads", "timeout", false, 2},
    };
    benchmark::RegisterBenchmark("search_keys/long_line", key_in_long_line_search)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(pace.iterations(5));
    auto lazy = std::make_shared<LazyScreen>(corpus.search);
    for (const SearchCase& c : cases) {
        benchmark::RegisterBenchmark(
            (std::string("search_keys/") + c.name).c_str(),
            [lazy, &corpus, &c](benchmark::State& state) { typed_search(state, *lazy, corpus, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(pace.iterations(5));
    }
}

}  // namespace vurn::bench
