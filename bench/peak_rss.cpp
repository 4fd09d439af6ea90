// Peak resident memory of one step holding a big stream, in a fresh process:
//   vurn_peak_rss FILE
// captures `cat FILE` through the engine, draws 200x50 frames, then wrapped
// ones and ones with a search (each until the frames have no work left), and
// prints the high-water mark (VmHWM) after each stage, and the size of the
// line index, as one JSON object.
#include <cstdio>
#include <fstream>
#include <string>

#include "interaction/search.hpp"
#include "main/app.hpp"
#include "pipeline/engine.hpp"
#include "screen/screen.hpp"

namespace {

long status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    using namespace vurn;
    const long start_kb = status_kb("VmHWM");
    App app = make_app("cat '" + std::string(argv[1]) + "'");
    run_steps_up_to(app.steps, 0, [](std::size_t, const std::string& text) { return run_shell(text); });
    const Step& step = app.steps[0];
    if (step.error) {
        std::fprintf(stderr, "the step failed: %s\n", step.error->c_str());
        return 1;
    }
    const long capture_kb = status_kb("VmHWM");

    Buffer buf(200, 50);
    PaneCache cache;
    // Each stage draws until the frames have no work left.
    const auto settle = [&] {
        do {
            draw_frame(buf, app.steps, app.input, app.session, app.view, cache);
        } while (cache.more_work);
    };
    settle();
    const long frame_kb = status_kb("VmHWM");

    app.view.wrap = true;
    settle();
    const long wrap_kb = status_kb("VmHWM");

    app.session.search.query = "Error";
    recompute_matches(app.session);
    advance_search(app.session, app.view, app.steps);
    app.view.jump_pending = true;
    settle();
    const long search_kb = status_kb("VmHWM");

    std::printf(
        "{\"bytes\": %zu, \"start_kb\": %ld, \"capture_kb\": %ld, \"frame_kb\": %ld, \"wrap_kb\": "
        "%ld, "
        "\"search_kb\": %ld, \"rss_kb\": %ld, \"index_bytes\": %zu, \"lines\": %zu}\n",
        step.out.size(), start_kb, capture_kb, frame_kb, wrap_kb, search_kb, status_kb("VmRSS"),
        step.out_index.memory_bytes(), step.out_index.line_count());
    return 0;
}
