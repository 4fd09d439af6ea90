#include "main/run_app.hpp"

#include <chrono>
#include <vector>

#include "interaction/keys.hpp"
#include "main/app.hpp"
#include "main/subshell.hpp"
#include "pipeline/engine.hpp"
#include "screen/screen.hpp"

namespace vurn {

namespace {

constexpr std::chrono::milliseconds k_idle_wait{100};

TermError draw(Terminal& terminal, Buffer& frame, App& app, PaneCache& cache) {
    const TermSize size = terminal.size();
    if (frame.width() != size.width || frame.height() != size.height) frame.resize(size.width, size.height);
    draw_frame(frame, app, cache);
    return terminal.draw(frame);
}

}  // namespace

TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline) {
    App app = make_app(pipeline);
    compute_upto(app, 0);
    terminal.clear();

    Buffer frame;
    PaneCache cache;
    std::vector<KeyEvent> keys;
    for (;;) {
        if (TermError e = draw(terminal, frame, app, cache)) return e;
        if (app.quit) return std::nullopt;
        if (app.shell_requested) {
            app.shell_requested = false;
            if (TermError e = run_subshell(app, terminal)) return e;
            continue;
        }
        keys.clear();
        if (TermError e = terminal.read_keys(k_idle_wait, keys)) return e;
        // One key per turn, so that every key starts from a freshly drawn
        // (and so freshly clamped) frame.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].kind == KeyKind::Release) continue;
            handle_key(app, keys[i]);
            if (app.quit || app.shell_requested) break;
            if (i + 1 < keys.size()) {
                if (TermError e = draw(terminal, frame, app, cache)) return e;
            }
        }
    }
}

}  // namespace vurn
