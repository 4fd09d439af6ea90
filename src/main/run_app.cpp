#include "main/run_app.hpp"

#include <chrono>
#include <vector>

#include "interaction/keys.hpp"
#include "main/app.hpp"
#include "main/subshell.hpp"
#include "pipeline/engine.hpp"
#include "screen/palette.hpp"
#include "screen/screen.hpp"

namespace vurn {

namespace {

constexpr std::chrono::milliseconds k_idle_wait{100};

struct Screen {
    Terminal& terminal;
    Buffer frame;
    PaneCache cache;
    // A failure while drawing from inside a run, reported by the loop.
    TermError deferred;
};

void fit_to_terminal(Screen& screen) {
    const TermSize size = screen.terminal.size();
    if (screen.frame.width() != size.width || screen.frame.height() != size.height) {
        screen.frame.resize(size.width, size.height);
    }
}

TermError draw(Screen& screen, App& app) {
    if (screen.deferred) return screen.deferred;
    fit_to_terminal(screen);
    draw_frame(screen.frame, app, screen.cache);
    return screen.terminal.draw(screen.frame);
}

// The fields a frame narrows or consumes. A frame drawn while a step runs
// sees half-made results, so it must leave them as they were.
struct ViewState {
    std::uint16_t h_scroll, v_scroll, step_bar_offset, edit_offset;
    bool jump_pending;
};

ViewState view_state(const App& app) {
    return {app.h_scroll, app.v_scroll, app.step_bar_offset, app.edit_offset, app.jump_pending};
}

void restore_view(App& app, const ViewState& view) {
    app.h_scroll = view.h_scroll;
    app.v_scroll = view.v_scroll;
    app.step_bar_offset = view.step_bar_offset;
    app.edit_offset = view.edit_offset;
    app.jump_pending = view.jump_pending;
}

// While a step runs: the current frame with the bottom row replaced by
// what is running.
void show_running(Screen& screen, App& app, const std::string& line) {
    if (screen.deferred) return;
    fit_to_terminal(screen);
    Buffer& frame = screen.frame;
    const ViewState view = view_state(app);
    draw_frame(frame, app, screen.cache);
    restore_view(app, view);
    if (frame.height() > 0) {
        const auto bottom = static_cast<std::uint16_t>(frame.height() - 1);
        for (std::uint16_t x = 0; x < frame.width(); ++x) frame.cell(x, bottom) = Cell{};
        set_string(frame, 0, bottom, line, palette::status, frame.width());
    }
    screen.deferred = screen.terminal.draw(frame);
}

void watch_runs(App& app, Screen& screen) {
    Terminal& terminal = screen.terminal;
    app.run_watch.input_fd = terminal.input_fd();
    app.run_watch.on_input = [&terminal] { return terminal.take_cancel(); };
    app.show_running = [&screen, &app](const std::string& line) { show_running(screen, app, line); };
}

}  // namespace

TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline) {
    App app = make_app(pipeline);
    Screen screen{terminal, {}, {}, std::nullopt};
    watch_runs(app, screen);
    compute_upto(app, 0);
    terminal.clear();

    std::vector<KeyEvent> keys;
    for (;;) {
        if (TermError e = draw(screen, app)) return e;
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
                if (TermError e = draw(screen, app)) return e;
            }
        }
    }
}

}  // namespace vurn
