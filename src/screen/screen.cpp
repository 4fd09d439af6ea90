#include "screen/screen.hpp"

#include <algorithm>
#include <array>

#include "main/app.hpp"
#include "platform/unicode.hpp"
#include "screen/palette.hpp"
#include "tui/block.hpp"
#include "tui/layout.hpp"

namespace vurn {

const std::string_view k_version_shown = VURN_VERSION;

namespace {

constexpr std::size_t k_max_offset = 0xFFFF;

std::size_t capped_sum(std::size_t a, std::size_t b) { return std::min(a + b, k_max_offset); }
std::size_t saturating_diff(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

std::string step_label(const Step& step) { return step.command.empty() ? "<empty>" : step.command; }

Style step_style(const Step& step, bool selected) {
    if (selected) return step.enabled ? palette::selected_step : palette::selected_disabled_step;
    if (!step.enabled) return palette::disabled_step;
    if (step.error) return palette::failed_step;
    if (step.dirty) return palette::dirty_step;
    return palette::clean_step;
}

Line step_bar(const App& app) {
    Line line;
    for (std::size_t i = 0; i < app.steps.size(); ++i) {
        if (i > 0) line.push_back({" | ", palette::separator});
        line.push_back({step_label(app.steps[i]), step_style(app.steps[i], i == app.selected)});
    }
    return line;
}

std::string search_title(const App& app) {
    if (app.search_query.empty()) return " SEARCH — type to search, Enter to accept, ESC to cancel ";
    if (app.matches.empty()) return " SEARCH " + app.search_query + " — no match — Enter to accept, ESC to cancel ";
    return " SEARCH " + app.search_query + " — " + std::to_string(app.current_match + 1) + "/" +
           std::to_string(app.matches.size()) + " — Enter to accept, ESC to cancel ";
}

std::string top_title(const App& app) {
    switch (app.mode) {
        case Mode::Nav: return " VURN v" + std::string(k_version_shown) + " — pipeline ";
        case Mode::Edit:
            return " EDIT step " + std::to_string(app.selected + 1) + " / " + std::to_string(app.steps.size()) +
                   " — Enter to run, ESC to cancel ";
        case Mode::Save:
            return " SAVE step " + std::to_string(app.selected + 1) + " " +
                   std::string(stream_name(app.save_stream)) + " — Enter to write file, ESC to cancel ";
        case Mode::Search: return search_title(app);
    }
    return {};
}

void draw_top(Buffer& buf, Rect area, App& app) {
    const Rect inner = draw_block(buf, area, top_title(app));
    if (app.mode == Mode::Nav) {
        app.step_bar_offset = next_step_bar_offset(app, inner.width, area.width);
    } else if (app.mode == Mode::Edit) {
        app.edit_offset = next_edit_offset(app, inner.width, area.width);
    }
    // A block without an inside (a terminal of one or two rows) is all border.
    if (inner.height == 0 || inner.width == 0) return;
    switch (app.mode) {
        case Mode::Nav:
            draw_line(buf, inner.x, inner.y, step_bar(app), inner.width, app.step_bar_offset);
            break;
        case Mode::Edit:
            draw_line(buf, inner.x, inner.y, cursor_line(app.editor), inner.width, app.edit_offset);
            break;
        case Mode::Save: draw_line(buf, inner.x, inner.y, cursor_line(app.editor), inner.width); break;
        case Mode::Search: draw_line(buf, inner.x, inner.y, cursor_line(app.search_editor), inner.width); break;
    }
}

constexpr std::string_view k_nav_help_long =
    "[NAV] ←/→ steps | ^←/→ move step | e/Enter edit | a/| add | d delete | - toggle | r/R recompute | u wrap | / "
    "search | n/N next/prev match | h/l h_scroll | j/k v_scroll | o stream | s/S save | x export | b shell | q quit";
constexpr std::string_view k_nav_help_short =
    "[NAV] ←/→ steps︙^←/→ shift︙e edit︙a add︙d del︙- toggle︙r/R run︙u wrap︙/,n,N search,next,prev︙←→↑↓/hljk "
    "scroll︙o stream︙s/S save︙x export︙b shell︙q quit ";

std::string_view help_line(const App& app, std::uint16_t width) {
    switch (app.mode) {
        case Mode::Nav: return width >= 220 ? k_nav_help_long : k_nav_help_short;
        case Mode::Edit: return "[EDIT] Enter run | ESC cancel | Tab completion | ^W del word | ^U clear line | ←/→ cursor ";
        case Mode::Save: return "[SAVE] type filename | Enter write | ESC cancel | ←/→ cursor ";
        case Mode::Search: return "[SEARCH] type query | Enter accept | ESC cancel | ^U clear | ←/→ cursor ";
    }
    return {};
}

void draw_bottom(Buffer& buf, Rect area, const App& app) {
    if (area.height == 0) return;
    if (app.status) {
        const std::string_view text = *app.status;
        const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
        set_string(buf, area.x, area.y, first, palette::status, area.width);
        return;
    }
    const Style style = app.steps[app.selected].error ? palette::help_error : palette::help;
    set_string(buf, area.x, area.y, help_line(app, area.width), style, area.width);
}

// Zero-width characters join the cell of the character before them.
bool combines(char32_t c) { return display_width(c) == 0; }

// Index of the first character of the cell that the character at `k` is
// drawn in: the character it combines with, when it is zero-width; 0 when
// nothing before it can carry it.
std::size_t cell_start(std::u32string_view chars, std::size_t k) {
    while (k > 0 && k < chars.size() && combines(chars[k])) --k;
    return k;
}

}  // namespace

std::uint16_t next_step_bar_offset(const App& app, std::uint16_t inner_width, std::uint16_t area_width) {
    if (area_width < 3) return 0;
    std::size_t start = 0, end = 0, selected_start = 0, selected_end = 0;
    for (std::size_t i = 0; i < app.steps.size(); ++i) {
        start = i == 0 ? 0 : capped_sum(end, 3);
        const std::string& command = app.steps[i].command;
        end = capped_sum(start, command.empty() ? 7 : char_count(command));
        if (i == app.selected) {
            selected_start = start;
            selected_end = end;
        }
    }
    const std::size_t w = inner_width;
    std::size_t o = app.step_bar_offset;
    if (selected_start < o) o = selected_start;
    if (selected_end > capped_sum(o, w)) {
        o = selected_end - selected_start > w ? selected_start : selected_end - w;
    }
    return clamp_u16(std::min(o, saturating_diff(end, w)));
}

std::uint16_t next_edit_offset(const App& app, std::uint16_t inner_width, std::uint16_t area_width) {
    if (area_width < 3) return 0;
    const std::u32string_view chars = app.editor.chars;
    const std::size_t n = std::min(chars.size(), k_max_offset);
    const std::size_t k = std::min(app.editor.cursor, k_max_offset);
    // The view must not start inside the cursor's cell, or its base is cut off.
    const std::size_t cell =
        std::min(cell_start(chars, std::min(app.editor.cursor, chars.size())), k);
    const std::size_t w = inner_width;
    std::size_t o = app.edit_offset;
    if (capped_sum(o, w) <= k) o = saturating_diff(k, w) + 1;
    o = std::min(o, cell);
    const std::size_t drawn = n + (k == n ? 1 : 0);
    return clamp_u16(std::min(o, saturating_diff(drawn, w)));
}

Line cursor_line(const LineEditor& editor) {
    const std::u32string_view chars = editor.chars;
    const std::size_t k = std::min(editor.cursor, chars.size());
    if (k == chars.size()) {
        return {{encode_utf8(chars), palette::plain}, {" ", palette::cursor}, {"", palette::plain}};
    }
    // The cursor piece is the whole cell up to the cursor's character, so
    // that the cursor style lands on the cell a zero-width character joins;
    // the marks after it join that cell too. Marks with no character before
    // them get a space to sit on, or no cell would show the cursor.
    const std::size_t start = cell_start(chars, k);
    std::string at = combines(chars[start]) ? " " : "";
    at += encode_utf8(chars.substr(start, k + 1 - start));
    return {{encode_utf8(chars.substr(0, start)), palette::plain},
            {std::move(at), palette::cursor},
            {encode_utf8(chars.substr(k + 1)), palette::plain}};
}

void draw_frame(Buffer& buf, App& app, PaneCache& cache) {
    buf.clear();
    const std::array constraints = {exactly(3), at_least(1), exactly(1)};
    const std::vector<Rect> areas = vertical_layout(buf.area(), constraints);
    draw_top(buf, areas[0], app);
    draw_output_pane(buf, areas[1], app, cache);
    draw_bottom(buf, areas[2], app);
}

}  // namespace vurn
