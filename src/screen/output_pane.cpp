#include "screen/output_pane.hpp"

#include <algorithm>

#include "interaction/text_match.hpp"
#include "platform/saturating.hpp"
#include "platform/unicode.hpp"
#include "screen/palette.hpp"
#include "tui/block.hpp"
#include "tui/paragraph.hpp"

namespace vurn {

namespace {

constexpr char32_t k_wrap_mark = U'\u21A9';

// The text the pane shows: the edited step's input in Edit mode, else the
// selected step's chosen stream.
struct ShownText {
    std::string_view bytes;
    std::shared_ptr<const LineIndex> index;
    Stream stream = Stream::Stdout;
};

ShownText shown_text(const std::vector<Step>& steps, const Session& session) {
    const Step& selected = steps[session.selected];
    if (session.mode == Mode::Edit) {
        // The first step has no input: the index of no bytes, made once.
        static const auto no_input = std::make_shared<const LineIndex>();
        if (session.selected == 0) return {{}, no_input, Stream::Stdout};
        const Step& before = steps[session.selected - 1];
        return {before.out, stream_index(before, Stream::Stdout), Stream::Stdout};
    }
    return {stream_bytes(selected, selected.shown_stream), stream_index(selected, selected.shown_stream),
            selected.shown_stream};
}

const WrapIndex& wrap_index(PaneCache& cache, const std::shared_ptr<const LineIndex>& index,
                            std::size_t width) {
    if (cache.index != index || cache.wrap_width != width) {
        cache.wrap = build_wrap_index(*index, width);
        cache.index = index;
        cache.wrap_width = width;
        cache.top_line = SIZE_MAX;
    }
    return cache.wrap;
}


// Draws the row's characters from `skip` on, with the highlighted ranges
// in the match style.
void draw_row(Buffer& buf, TextRun run, std::u32string_view row, std::size_t skip,
              const std::vector<CharRange>& ranges) {
    std::size_t p = skip;
    auto piece = [&](std::size_t end, Style style) {
        if (end > p) put_chars(buf, run, row.substr(p, end - p), style);
        p = std::max(p, end);
    };
    for (const CharRange& r : ranges) {
        piece(std::min(r.begin, row.size()), palette::plain);
        piece(std::min(r.end, row.size()), palette::match);
    }
    piece(row.size(), palette::plain);
}

struct RowSource {
    const ShownText& shown;
    const WrapIndex* wrap;  // null when lines are not wrapped
    std::size_t piece_width;
    PaneCache& cache;
    // Where the last wrapped piece ended, so that the next piece of the
    // same line reads on from there rather than from the line's start.
    std::size_t cursor_line = SIZE_MAX;
    SliceCursor cursor;
};

// Starts reading a line for its piece at `from_col`: from where the last
// frame's top row began when that is the same line and not further on.
void seek_piece(RowSource& src, std::string_view bytes, std::size_t line, std::size_t from_col, bool top) {
    PaneCache& cache = src.cache;
    src.cursor_line = line;
    src.cursor = cache.top_line == line && cache.top.col <= from_col ? cache.top : SliceCursor{};
    if (top) {
        display_slice(bytes, from_col, 0, src.cursor);
        cache.top_line = line;
        cache.top = src.cursor;
    }
}

// The characters of one screen row from display column `first_col` on.
std::u32string row_text(RowSource& src, std::size_t row, std::size_t first_col, std::size_t columns) {
    if (!src.wrap) {
        return display_slice(line_bytes(src.shown.bytes, *src.shown.index, row), first_col, columns);
    }
    const RowLocation at = locate(*src.wrap, row);
    const std::string_view bytes = line_bytes(src.shown.bytes, *src.shown.index, at.line);
    const std::size_t d = src.piece_width;
    if (src.cursor_line != at.line) seek_piece(src, bytes, at.line, at.piece * d, src.cursor_line == SIZE_MAX);
    std::u32string text = display_slice(bytes, at.piece * d, d, src.cursor);
    if ((at.piece + 1) * d < line_width(*src.shown.index, at.line)) text += k_wrap_mark;
    return text;
}

}  // namespace

std::string output_title(const std::vector<Step>& steps, const Session& session, bool wrap, std::size_t rows) {
    const Step& step = steps[session.selected];
    const bool edit = session.mode == Mode::Edit;
    const Search& search = session.search;
    std::string title = " step " + std::to_string(session.selected + 1) + "/" + std::to_string(steps.size());
    if (step.error) title += " [ERROR: " + *step.error + "]";
    if (!step.enabled) title += " [DISABLED]";
    title += " — ";
    title += edit ? "input" : std::string(stream_name(step.shown_stream));
    title += ", " + std::to_string(rows) + " lines — ";
    title += wrap ? "wrap" : "nowrap";
    title += " ";
    if (!edit && !search.query.empty()) {
        title += " — /" + search.query + ": ";
        title += search.matches.empty()
                     ? "no match"
                     : std::to_string(search.current_match + 1) + "/" + std::to_string(search.matches.size());
    }
    return title;
}

void draw_output_pane(Buffer& buf, Rect area, Frame& frame, PaneCache& cache) {
    const Session& session = frame.session;
    const Search& search = session.search;
    View& view = frame.view;
    const ShownText shown = shown_text(frame.steps, session);
    const bool edit = session.mode == Mode::Edit;
    const std::size_t w = saturating_sub<std::size_t>(area.width, 2);
    const std::size_t h = saturating_sub<std::size_t>(area.height, 2);
    const std::size_t lines = line_count(*shown.index);

    // The horizontal range and the jump use the display lines, before
    // wrapping; the vertical range uses the final rows.
    if (!view.wrap) {
        view.h_scroll =
            std::min(view.h_scroll, clamp_to<Offset>(saturating_sub(shown.index->max_width, w)));
    }

    const bool wrapping = view.wrap && area.width >= 3;
    const std::size_t d = std::max<std::size_t>(w > 0 ? w - 1 : 0, 1);
    const WrapIndex* wrap = wrapping ? &wrap_index(cache, shown.index, d) : nullptr;

    if (!edit && view.jump_pending && !search.matches.empty()) {
        const std::size_t line = search.matches[std::min(search.current_match, search.matches.size() - 1)];
        const std::size_t row = wrap ? rows_before(*wrap, line) : line;
        view.v_scroll = clamp_to<Offset>(row > 0 ? row - 1 : 0);
        view.jump_pending = false;
    }

    const bool empty = shown.bytes.empty();
    const std::size_t total_rows = empty ? 1 : (wrap ? row_count(*wrap) : lines);
    view.v_scroll = std::min(view.v_scroll, clamp_to<Offset>(saturating_sub(total_rows, h)));

    const Rect inner = draw_block(buf, area, output_title(frame.steps, session, view.wrap, total_rows));
    if (inner.height == 0 || inner.width == 0) return;
    if (empty) {
        const std::string placeholder = edit ? "(empty input)" : "(empty " + std::string(stream_name(shown.stream)) + ")";
        draw_line(buf, inner.x, inner.y, {Span{placeholder, palette::placeholder}}, inner.width);
        return;
    }

    const bool highlight = !edit && !search.query.empty();
    const Query query = make_query(highlight ? search.query : std::string());
    RowSource src{shown, wrap, d, cache, SIZE_MAX, {}};
    // Without wrapping, a highlighted row is cut from its start so that the
    // occurrences fall where they do in the whole line, and drawn from the
    // character at column h_offset; the slack lets an occurrence that starts
    // in view but ends past it still show its start.
    const std::size_t h_offset = view.wrap ? 0 : view.h_scroll;
    const std::size_t slack = highlight ? 4 * search.query.size() + 8 : 0;
    const std::vector<CharRange> no_ranges;
    for (std::size_t i = 0; i < inner.height; ++i) {
        const std::size_t row = view.v_scroll + i;
        if (row >= total_rows) break;
        const TextRun run = text_run(buf, inner.x, static_cast<std::uint16_t>(inner.y + i), inner.width);
        if (highlight) {
            const std::u32string text = row_text(src, row, 0, h_offset + inner.width + slack);
            draw_row(buf, run, text, index_of_column(text, h_offset),
                     highlight_ranges(text, query));
        } else {
            draw_row(buf, run, row_text(src, row, h_offset, inner.width), 0, no_ranges);
        }
    }
}

}  // namespace vurn
