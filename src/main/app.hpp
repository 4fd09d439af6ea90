// All state of the interactive run. Built once by the run, passed by
// reference to every operation, which changes it in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interaction/line_editor.hpp"
#include "pipeline/step.hpp"
#include "platform/process.hpp"

namespace vurn {

enum class Mode : std::uint8_t { Nav, Edit, Save, Search };

using StatusMessage = std::string;

struct App {
    // pipeline
    std::vector<Step> steps;
    std::size_t selected = 0;

    // interaction
    Mode mode = Mode::Nav;
    LineEditor editor;
    LineEditor search_editor;
    std::uint16_t edit_offset = 0;

    // search
    std::string search_query;
    std::vector<std::size_t> matches;
    std::size_t current_match = 0;
    bool jump_pending = false;

    // output view
    std::uint16_t h_scroll = 0;
    std::uint16_t v_scroll = 0;
    bool wrap = false;
    std::uint16_t step_bar_offset = 0;

    std::optional<StatusMessage> status;
    Stream save_stream = Stream::Stdout;

    // requests to the main loop
    bool quit = false;
    bool shell_requested = false;

    // Set by the interactive run, unset in tests: what a running child
    // watches (the keyboard, for Ctrl+C), and how the screen says that a
    // step is still running.
    RunWatch run_watch;
    std::function<void(const std::string&)> show_running;
};

inline App make_app(const std::optional<std::string>& pipeline) {
    App app;
    app.steps = build_steps(pipeline);
    return app;
}

// Saturating steps of the 16-bit screen offsets.
inline std::uint16_t saturating_add(std::uint16_t value, unsigned delta) {
    const unsigned sum = value + delta;
    return sum > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(sum);
}
inline std::uint16_t saturating_sub(std::uint16_t value, unsigned delta) {
    return value > delta ? static_cast<std::uint16_t>(value - delta) : 0;
}
// Values computed in wider types are taken as at most 65535.
inline std::uint16_t clamp_u16(std::size_t value) {
    return value > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(value);
}

}  // namespace vurn
