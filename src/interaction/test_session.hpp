// For tests: the state keys work on (steps, session, view) and a press()
// that carries out the effects as the main loop would, except that steps are
// "run" by a stand-in that starts no process: it answers with the prefix
// pipeline it was given. As the loop does before the next frame, a key's
// search is then carried out, here to its end.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "interaction/completion.hpp"
#include "interaction/keys.hpp"
#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "pipeline/engine.hpp"
#include "platform/overloaded.hpp"

namespace vurn {

struct App {
    std::vector<Step> steps;
    Session session;
    View view;
    bool quit = false;
    bool shell_requested = false;
    std::vector<std::string> runs;  // the pipeline texts "run", in order
    // What each of them read: the pinned output, or none for the steps' input.
    std::vector<std::optional<std::string>> inputs;
    // What a completion asks bash for; none unless a test sets it.
    ProgramOutput program = [](const std::vector<std::string>&) { return std::nullopt; };
};

inline App make_app(const std::string& pipeline) {
    App app;
    app.steps = build_steps(pipeline);
    return app;
}

inline ProcessResult pretend_run(App& app, const std::string& text, const Bytes* input = nullptr) {
    app.runs.push_back(text);
    app.inputs.push_back(input ? std::optional<std::string>(input->view()) : std::nullopt);
    ProcessResult result;
    result.outcome = ProcessResult::Outcome::Exited;
    result.out = "ran: " + text;
    return result;
}

inline void carry_out(App& app, Effects effects) {
    for (Effect& effect : effects) {
        if (change_steps(app.steps, effect)) {
            if (std::holds_alternative<SwitchStream>(effect)) recompute_matches(app.session);
            continue;
        }
        std::visit(
            Overloaded{
                [&](const RunUpTo& e) {
                    run_steps_up_to(app.steps, e.last,
                                    [&](std::size_t, const std::string& text, const Bytes* input) {
                                        return pretend_run(app, text, input);
                                    });
                    recompute_matches(app.session);
                },
                [&](const SaveToFile& e) {
                    app.session.status =
                        save_to_file(app.steps[e.position], e.position, e.stream, e.path);
                },
                [&](const ExportPipeline&) { app.session.status = export_to_file(app.steps); },
                [&](const CompleteWord&) { complete_word(app.session, app.program); },
                [&](const OpenShell&) { app.shell_requested = true; },
                [&](const Quit&) { app.quit = true; },
                // No run ever goes on here, so Ctrl+C quits.
                [&](const Interrupt&) { app.quit = true; },
                [](const auto&) { ADD_FAILURE() << "an effect the tests do not carry out"; },
            },
            effect);
    }
}

// Carries out the search that keys or runs asked for, to its end.
inline void settle_search(App& app) { advance_search(app.session, app.view, app.steps); }

inline void handle_key(App& app, const KeyEvent& key) {
    carry_out(app, handle_key(app.session, app.view, app.steps, key));
    settle_search(app);
}

inline KeyEvent chr(char32_t c, std::uint8_t mods = 0) { return {KeyCode::Char, c, mods, KeyKind::Press}; }
inline KeyEvent key(KeyCode code, std::uint8_t mods = 0) { return {code, 0, mods, KeyKind::Press}; }

inline void type(App& app, std::u32string_view chars) {
    for (const char32_t c : chars) handle_key(app, chr(c));
}

}  // namespace vurn
