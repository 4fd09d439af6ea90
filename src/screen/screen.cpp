#include "screen/screen.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "interaction/bindings.hpp"
#include "platform/saturating.hpp"
#include "platform/unicode.hpp"
#include "platform/version.hpp"
#include "screen/palette.hpp"
#include "tui/block.hpp"
#include "tui/layout.hpp"

namespace vurn {

namespace {

constexpr std::size_t k_max_offset = std::numeric_limits<Offset>::max();

// Positions of the top line are counted up to the largest offset.
std::size_t offset_sum(std::size_t a, std::size_t b) { return capped_sum(a, b, k_max_offset); }

// A pinned step's label starts with a mark that reads without colour.
constexpr std::string_view k_pin_mark = "[pin] ";

std::string step_label(const Step& step) {
    std::string label(step.pinned ? k_pin_mark : "");
    return label + (step.command.empty() ? "<empty>" : step.command);
}

// In characters, as the bar's offsets count them.
std::size_t label_width(const Step& step) {
    const std::size_t mark = step.pinned ? k_pin_mark.size() : 0;
    return offset_sum(mark, step.command.empty() ? 7 : char_count(step.command));
}

Style step_style(const Step& step, bool selected) {
    if (selected) return step.enabled ? palette::selected_step : palette::selected_disabled_step;
    if (!step.enabled) return palette::disabled_step;
    if (step.error) return palette::failed_step;
    if (step.dirty) return palette::dirty_step;
    return palette::clean_step;
}

Line step_bar(const std::vector<Step>& steps, std::size_t selected) {
    Line line;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) line.push_back({" | ", palette::separator});
        line.push_back({step_label(steps[i]), step_style(steps[i], i == selected)});
    }
    return line;
}

std::string search_title(const Search& search) {
    if (search.query.empty()) return " SEARCH — type to search, Enter to accept, ESC to cancel ";
    return " SEARCH " + search.query + " — " + match_count(search) +
           " — Enter to accept, ESC to cancel ";
}

// Data piped in: where it comes from, and how much of it there is.
std::string input_part(const StepsInput& input) {
    if (!input.piped) return {};
    std::string part = "— stdin, " + std::to_string(input.bytes.size()) + " bytes";
    if (input.cut) part += " (" + *input.cut + ")";
    return part + " ";
}

std::string top_title(const Frame& f) {
    const Session& s = f.session;
    switch (s.mode) {
        case Mode::Nav: return " VURN v" + std::string(k_version) + " — pipeline " + input_part(f.input);
        case Mode::Edit:
            return " EDIT step " + std::to_string(s.selected + 1) + " / " + std::to_string(f.steps.size()) +
                   " — Enter to run, ESC to cancel ";
        case Mode::Save:
            return " SAVE step " + std::to_string(s.selected + 1) + " " + std::string(stream_name(s.save_stream)) +
                   " — Enter to write file, ESC to cancel ";
        case Mode::Search: return search_title(s.search);
    }
    return {};
}

void draw_top(Buffer& buf, Rect area, Frame& f) {
    const Session& s = f.session;
    View& view = f.view;
    const Rect inner = draw_block(buf, area, top_title(f));
    if (s.mode == Mode::Nav) {
        view.step_bar_offset = next_step_bar_offset(f.steps, s.selected, view.step_bar_offset, inner.width, area.width);
    } else if (s.mode == Mode::Edit) {
        view.edit_offset = next_edit_offset(s.editor, view.edit_offset, inner.width, area.width);
    }
    // A block without an inside (a terminal of one or two rows) is all border.
    if (inner.height == 0 || inner.width == 0) return;
    switch (s.mode) {
        case Mode::Nav:
            draw_line(buf, inner.x, inner.y, step_bar(f.steps, s.selected), inner.width, view.step_bar_offset);
            break;
        case Mode::Edit:
            draw_line(buf, inner.x, inner.y, cursor_line(s.editor), inner.width, view.edit_offset);
            break;
        case Mode::Save: draw_line(buf, inner.x, inner.y, cursor_line(s.editor), inner.width); break;
        case Mode::Search: draw_line(buf, inner.x, inner.y, cursor_line(s.search_editor), inner.width); break;
    }
}

// The status message until the next key; else, while a step runs, what
// runs; else the mode's help.
void draw_bottom(Buffer& buf, Rect area, const Frame& f, std::string_view running_line) {
    if (area.height == 0) return;
    const Session& s = f.session;
    if (!running_line.empty() && !s.status) {
        set_string(buf, area.x, area.y, running_line, palette::status, area.width);
        return;
    }
    if (s.status) {
        const std::string_view text = *s.status;
        const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
        set_string(buf, area.x, area.y, first, palette::status, area.width);
        return;
    }
    const Style style = f.steps[s.selected].error ? palette::help_error : palette::help;
    set_string(buf, area.x, area.y, help_line(s.mode, area.width), style, area.width);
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

Offset next_step_bar_offset(const std::vector<Step>& steps, std::size_t selected, Offset current,
                            std::uint16_t inner_width, std::uint16_t area_width) {
    if (area_width < 3) return 0;
    std::size_t start = 0, end = 0, selected_start = 0, selected_end = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        start = i == 0 ? 0 : offset_sum(end, 3);
        end = offset_sum(start, label_width(steps[i]));
        if (i == selected) {
            selected_start = start;
            selected_end = end;
        }
    }
    const std::size_t w = inner_width;
    std::size_t o = current;
    if (selected_start < o) o = selected_start;
    if (selected_end > offset_sum(o, w)) {
        o = selected_end - selected_start > w ? selected_start : selected_end - w;
    }
    return std::min(o, saturating_sub(end, w));
}

Offset next_edit_offset(const LineEditor& editor, Offset current, std::uint16_t inner_width, std::uint16_t area_width) {
    if (area_width < 3) return 0;
    const std::u32string_view chars = editor.chars;
    const std::size_t n = std::min(chars.size(), k_max_offset);
    const std::size_t k = std::min(editor.cursor, k_max_offset);
    // The view must not start inside the cursor's cell, or its base is cut off.
    const std::size_t cell = std::min(cell_start(chars, std::min(editor.cursor, chars.size())), k);
    const std::size_t w = inner_width;
    std::size_t o = current;
    if (offset_sum(o, w) <= k) o = saturating_sub(k, w) + 1;
    o = std::min(o, cell);
    const std::size_t drawn = n + (k == n ? 1 : 0);
    return std::min(o, saturating_sub(drawn, w));
}

Line cursor_line(const LineEditor& editor) {
    const std::u32string_view chars = editor.chars;
    const std::size_t k = std::min(editor.cursor, chars.size());
    if (k == chars.size()) {
        return {{shown_utf8(chars), palette::plain}, {" ", palette::cursor}, {"", palette::plain}};
    }
    // The cursor piece is the whole cell up to the cursor's character, so
    // that the cursor style lands on the cell a zero-width character joins;
    // the marks after it join that cell too. Marks with no character before
    // them get a space to sit on, or no cell would show the cursor.
    const std::size_t start = cell_start(chars, k);
    std::string at = combines(chars[start]) ? " " : "";
    at += shown_utf8(chars.substr(start, k + 1 - start));
    return {{shown_utf8(chars.substr(0, start)), palette::plain},
            {std::move(at), palette::cursor},
            {shown_utf8(chars.substr(k + 1)), palette::plain}};
}

void draw_frame(Buffer& buf, const std::vector<Step>& steps, const StepsInput& input, const Session& session,
                View& view, PaneCache& cache, std::string_view running_line) {
    buf.clear();
    Frame frame{steps, input, session, view};
    const std::array constraints = {exactly(3), at_least(1), exactly(1)};
    const std::vector<Rect> areas = vertical_layout(buf.area(), constraints);
    draw_top(buf, areas[0], frame);
    draw_output_pane(buf, areas[1], frame, cache);
    draw_bottom(buf, areas[2], frame, running_line);
}

}  // namespace vurn
