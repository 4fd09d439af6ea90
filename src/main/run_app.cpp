#include "main/run_app.hpp"

#include <chrono>
#include <vector>

#include "interaction/keys.hpp"
#include "main/app.hpp"
#include "main/carry_out.hpp"
#include "main/subshell.hpp"
#include "screen/running_line.hpp"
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

TermError show(Screen& screen) {
    const Buffer& frame = screen.frame;
    return screen.terminal.draw(frame.cells(), frame.width(), frame.height());
}

TermError draw(Screen& screen, App& app) {
    if (screen.deferred) return screen.deferred;
    fit_to_terminal(screen);
    draw_frame(screen.frame, app.steps, app.session, app.view, screen.cache);
    return show(screen);
}

// While a step runs: the current frame with the bottom row telling what
// runs. The results are half made, so the frame narrows a copy of the view
// and leaves the real one as it was.
void show_running(Screen& screen, const App& app, const std::string& line) {
    if (screen.deferred) return;
    fit_to_terminal(screen);
    View scratch = app.view;
    draw_frame(screen.frame, app.steps, app.session, scratch, screen.cache, line);
    screen.deferred = show(screen);
}

Runners runners_for(Screen& screen, const App& app) {
    Terminal& terminal = screen.terminal;
    RunWatch watch;
    watch.input_fd = terminal.input_fd();
    watch.on_input = [&terminal] { return terminal.take_cancel(); };
    Runners runners;
    runners.pipeline = [watch, &screen, &app](std::size_t position, const std::string& text) {
        RunWatch step_watch = watch;
        step_watch.on_progress = [&screen, &app, position](std::chrono::milliseconds elapsed, std::size_t bytes) {
            show_running(screen, app, running_line(position, app.steps[position].command, elapsed, bytes));
        };
        return run_shell(text, step_watch);
    };
    runners.program = captured_output(watch);
    return runners;
}

}  // namespace

TermError run_app(Terminal& terminal, const std::optional<std::string>& pipeline) {
    App app = make_app(pipeline);
    Screen screen{terminal, {}, {}, std::nullopt};
    const Runners runners = runners_for(screen, app);
    carry_out(app, {RunUpTo{0}}, runners);
    terminal.clear();

    std::vector<KeyEvent> keys;
    LoopRequests requests;
    for (;;) {
        if (TermError e = draw(screen, app)) return e;
        // Requests are acted on after the frame that shows the key.
        if (requests.quit) return std::nullopt;
        if (requests.open_shell) {
            requests.open_shell = false;
            if (TermError e = run_subshell(app, terminal, runners)) return e;
            continue;
        }
        keys.clear();
        if (TermError e = terminal.read_keys(k_idle_wait, keys)) return e;
        // One key per turn, so that every key starts from a freshly drawn
        // (and so freshly clamped) frame.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].kind == KeyKind::Release) continue;
            requests = carry_out(app, handle_key(app.session, app.view, app.steps, keys[i]), runners);
            if (requests.quit || requests.open_shell) break;
            if (i + 1 < keys.size()) {
                if (TermError e = draw(screen, app)) return e;
            }
        }
    }
}

}  // namespace vurn
