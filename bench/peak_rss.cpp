// Peak resident memory of one step holding a big stream, in a fresh process:
//   vurn_peak_rss FILE
// captures `cat FILE` through the engine, draws 200x50 frames, then wrapped
// ones and ones with a search (each until the frames have no work left), and
// prints the high-water mark (VmHWM) after each stage, and the size of the
// line index, as one JSON object.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "interaction/search.hpp"
#include "main/app.hpp"
#include "pipeline/engine.hpp"
#include "proc_stats.hpp"
#include "screen/screen.hpp"

namespace {

long peak_kb() { return vurn::bench::status_kb(::getpid(), "VmHWM"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    using namespace vurn;
    const long start_kb = peak_kb();
    App app = make_app("cat '" + std::string(argv[1]) + "'");
    run_steps_up_to(app.steps, 0, [](std::size_t, const std::string& text, const Bytes*) {
        return run_shell(text);
    });
    const Step& step = app.steps[0];
    if (step.error) {
        std::fprintf(stderr, "the step failed: %s\n", step.error->c_str());
        return 1;
    }
    const long capture_kb = peak_kb();

    Buffer buf(200, 50);
    PaneCache cache;
    // Each stage draws until the frames have no work left.
    const auto settle = [&] {
        do {
            draw_frame(buf, app.steps, app.input, app.session, app.view, cache);
        } while (cache.more_work);
    };
    settle();
    const long frame_kb = peak_kb();

    app.view.wrap = true;
    settle();
    const long wrap_kb = peak_kb();

    app.session.search.query = "Error";
    recompute_matches(app.session);
    advance_search(app.session, app.view, app.steps);
    app.view.jump_pending = true;
    settle();
    const long search_kb = peak_kb();

    std::printf(
        "{\"bytes\": %zu, \"start_kb\": %ld, \"capture_kb\": %ld, \"frame_kb\": %ld, \"wrap_kb\": "
        "%ld, "
        "\"search_kb\": %ld, \"rss_kb\": %ld, \"index_bytes\": %zu, \"lines\": %zu}\n",
        step.out.size(), start_kb, capture_kb, frame_kb, wrap_kb, search_kb,
        bench::status_kb(::getpid(), "VmRSS"), step.out_index.memory_bytes(),
        step.out_index.line_count());
    return 0;
}
