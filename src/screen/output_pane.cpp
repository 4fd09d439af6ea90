#include "screen/output_pane.hpp"

#include <algorithm>

#include "interaction/highlight.hpp"
#include "platform/saturating.hpp"
#include "platform/unicode.hpp"
#include "screen/palette.hpp"
#include "tui/block.hpp"
#include "tui/paragraph.hpp"

namespace vurn {

namespace {

constexpr char32_t k_wrap_mark = U'\u21A9';

// The text the pane shows: the edited step's input in Edit mode, else the
// selected step's chosen stream; indexed as far as one frame may.
struct ShownText {
    std::string_view bytes;
    const LineIndex* index;
    Stream stream = Stream::Stdout;
    // No more bytes will come, and the index has taken in all there are:
    // the end of the last line is settled.
    bool complete = true;
};

ShownText shown_stream(const Step& step, Stream stream) {
    const Bytes& bytes = stream_bytes(step, stream);
    const LineIndex& index = stream_index(step, stream, k_frame_index_bytes);
    return {bytes, &index, stream, !step.streaming && index.indexed_bytes() == bytes.size()};
}

// The first step's input: the data piped in, or none.
ShownText shown_input(const StepsInput& input) {
    const LineIndex& index = input_index(input, k_frame_index_bytes);
    return {input.bytes, &index, Stream::Stdout, input.complete && index.indexed_bytes() == input.bytes.size()};
}

// What the pane shows instead of the step's own stream: its input.
bool shows_input(const Frame& frame) {
    const Session& session = frame.session;
    if (session.mode == Mode::Edit) return true;
    // While piped data is still coming, the first step has not run: its
    // pane shows what has come.
    return session.selected == 0 && frame.input.piped && !frame.input.complete;
}

ShownText shown_text(const Frame& frame) {
    const Session& session = frame.session;
    if (shows_input(frame)) {
        if (session.selected == 0) return shown_input(frame.input);
        return shown_stream(frame.steps[session.selected - 1], Stream::Stdout);
    }
    const Step& selected = frame.steps[session.selected];
    return shown_stream(selected, selected.shown_stream);
}

// The summaries kept for this index, and for `wrap_width` when wrapping.
void follow(PaneCache& cache, const LineIndex& index, std::size_t wrap_width) {
    const bool other_text = cache.index_identity != index.identity();
    if (other_text) {
        cache.index_identity = index.identity();
        cache.widths = {};
    }
    if (other_text || cache.wrap.wrap_width != wrap_width) {
        cache.wrap = wrap_summary(wrap_width);
        cache.top_line = SIZE_MAX;
    }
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

// The rows of one frame, walked from the top one down: lines, or the
// wrapped pieces of lines.
struct RowSource {
    const ShownText& shown;
    const WrapSummary* wrap;  // null when lines are not wrapped
    std::size_t piece_width;
    PaneCache& cache;
    LineSpan line;     // the row's line when not wrapping
    WrappedRow piece;  // the row when wrapping
    // Where the last wrapped piece ended, so that the next piece of the
    // same line reads on from there rather than from the line's start.
    std::size_t cursor_line = SIZE_MAX;
    SliceCursor cursor;
};

void first_row(RowSource& src, std::size_t row) {
    const ShownText& shown = src.shown;
    if (src.wrap) {
        src.piece = wrapped_row(*src.wrap, *shown.index, shown.bytes, row, shown.complete);
    } else {
        src.line = shown.index->span(shown.bytes, row);
    }
}

bool next_row(RowSource& src) {
    const ShownText& shown = src.shown;
    if (src.wrap) {
        return next_wrapped_row(*src.wrap, *shown.index, shown.bytes, src.piece, shown.complete);
    }
    if (src.line.line + 1 >= shown.index->line_count()) return false;
    src.line = shown.index->next_span(shown.bytes, src.line);
    return true;
}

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

// The text of a line as far as it is settled: while bytes still come, a
// last line without its "\n" stops before a "\r" or a character cut short.
std::string_view shown_line(const ShownText& shown, const LineSpan& line) {
    const std::string_view text = text_of(shown.bytes, line);
    if (shown.complete || line.next != line.end) return text;
    return text.substr(0, settled_prefix(text));
}

// The characters of the current row from display column `first_col` on.
std::u32string row_text(RowSource& src, std::size_t first_col, std::size_t columns) {
    if (!src.wrap) return display_slice(shown_line(src.shown, src.line), first_col, columns);
    const WrappedRow& at = src.piece;
    const std::string_view bytes = shown_line(src.shown, at.line);
    const std::size_t d = src.piece_width;
    if (src.cursor_line != at.line.line) {
        seek_piece(src, bytes, at.line.line, at.piece * d, src.cursor_line == SIZE_MAX);
    }
    std::u32string text = display_slice(bytes, at.piece * d, d, src.cursor);
    if (at.piece + 1 < at.pieces) text += k_wrap_mark;
    return text;
}

// A frame's share of summing up the shown text (its indexing, the widths
// of its lines once scrolled sideways, its wrapped rows) and of the pending
// jump to the current match of `search` (none when the pane shows an
// input), narrowing the offsets that the summed-up lines decide. Returns
// whether nothing is left for later frames.
bool sum_up(View& view, PaneCache& cache, const ShownText& shown, const Search* search, std::size_t w,
            bool wrapping) {
    const LineIndex& index = *shown.index;
    bool done = index.indexed_bytes() == shown.bytes.size();
    // The horizontal range and the jump use the display lines, before
    // wrapping; the vertical range uses the final rows. Until every line is
    // in and measured, the horizontal offset stays as the user set it. Lines are
    // only measured once the view is scrolled sideways: an offset of 0
    // needs no clamp, and a large stream is not measured while it streams.
    if (!view.wrap && view.h_scroll > 0) {
        done = advance(cache.widths, index, shown.bytes, cache.decode_budget) && done;
        if (done && shown.complete) {
            const std::size_t widest =
                widest_line(cache.widths, index, shown.bytes, shown.complete);
            view.h_scroll =
                std::min(view.h_scroll, clamp_to<Offset>(saturating_sub(widest, w)));
        }
    }
    const WrapSummary* wrap = nullptr;
    if (wrapping) {
        done = advance(cache.wrap, index, shown.bytes, cache.decode_budget) && done;
        wrap = &cache.wrap;
    }

    if (search && view.jump_pending && !search->matches.empty()) {
        const MatchList& matches = search->matches;
        const std::size_t line = matches.line(std::min(search->current_match, matches.size() - 1));
        // With wrapping, the jump waits until the rows before the line are counted.
        if (!wrap || knows_rows_before(*wrap, line)) {
            const std::size_t row =
                wrap ? rows_before(*wrap, index, shown.bytes, line, shown.complete) : line;
            view.v_scroll = clamp_to<Offset>(row > 0 ? row - 1 : 0);
            view.jump_pending = false;
        } else {
            done = false;
        }
    }
    return done;
}

struct RowRange {
    std::size_t top;
    std::size_t total;
};

// The text's rows from `rows.top` on, in the pane's inner area, with the
// occurrences of `query_text` highlighted.
void draw_rows(Buffer& buf, Rect inner, RowSource& src, RowRange rows, const View& view,
               const std::string& query_text) {
    const bool highlight = !query_text.empty();
    const Query query = make_query(query_text);
    // Without wrapping, a highlighted row is cut from its start so that the
    // occurrences fall where they do in the whole line, and drawn from the
    // character at column h_offset; the slack lets an occurrence that starts
    // in view but ends past it still show its start.
    const std::size_t h_offset = view.wrap ? 0 : view.h_scroll;
    const std::size_t slack = highlight ? 4 * query_text.size() + 8 : 0;
    const std::vector<CharRange> no_ranges;
    for (std::size_t i = 0; i < inner.height; ++i) {
        const std::size_t row = rows.top + i;
        if (row >= rows.total) break;
        if (i == 0) {
            first_row(src, row);
        } else if (!next_row(src)) {
            break;
        }
        const TextRun run = text_run(buf, inner.x, static_cast<std::uint16_t>(inner.y + i), inner.width);
        if (highlight) {
            const std::u32string text = row_text(src, 0, h_offset + inner.width + slack);
            draw_row(buf, run, text, index_of_column(text, h_offset),
                     highlight_ranges(text, query));
        } else {
            draw_row(buf, run, row_text(src, h_offset, inner.width), 0, no_ranges);
        }
    }
}

}  // namespace

std::string match_count(const Search& search) {
    if (search.matches.empty()) return search.searching ? "searching…" : "no match";
    const std::string count =
        std::to_string(search.current_match + 1) + "/" + std::to_string(search.matches.size());
    return search.searching ? count + "…" : count;
}

std::string output_title(const std::vector<Step>& steps, const Session& session, bool wrap, std::size_t rows,
                         bool input) {
    const Step& step = steps[session.selected];
    const Search& search = session.search;
    std::string title = " step " + std::to_string(session.selected + 1) + "/" + std::to_string(steps.size());
    if (step.error) title += " [ERROR: " + *step.error + "]";
    if (!step.enabled) title += " [DISABLED]";
    title += " — ";
    title += input ? "input" : std::string(stream_name(step.shown_stream));
    title += ", " + std::to_string(rows) + " lines — ";
    title += wrap ? "wrap" : "nowrap";
    title += " ";
    if (!input && !search.query.empty()) title += " — /" + search.query + ": " + match_count(search);
    return title;
}

void draw_output_pane(Buffer& buf, Rect area, Frame& frame, PaneCache& cache) {
    const Session& session = frame.session;
    const Search& search = session.search;
    View& view = frame.view;
    const ShownText shown = shown_text(frame);
    const LineIndex& index = *shown.index;
    // The pane shows an input (in Edit, or while piped data comes): no
    // search applies to it.
    const bool edit = shows_input(frame);
    const std::size_t w = saturating_sub<std::size_t>(area.width, 2);
    const std::size_t h = saturating_sub<std::size_t>(area.height, 2);
    const bool wrapping = view.wrap && area.width >= 3;
    const std::size_t d = std::max<std::size_t>(w > 0 ? w - 1 : 0, 1);
    follow(cache, index, d);
    const WrapSummary* wrap = wrapping ? &cache.wrap : nullptr;
    const bool done = sum_up(view, cache, shown, edit ? nullptr : &search, w, wrapping);
    cache.more_work = !done;

    const bool empty = shown.bytes.empty();
    const std::size_t total_rows =
        empty ? 1
              : (wrap ? row_count(*wrap, index, shown.bytes, shown.complete) : index.line_count());
    // Like the horizontal offset, the vertical one waits: while rows are
    // still being counted or still coming, the last page known so far is
    // shown, but the offset is only clamped once the text is settled and
    // every row counted, so that G lands on the real end and a rerun finds
    // its place again.
    view.last_page_top = clamp_to<Offset>(saturating_sub(total_rows, h));
    const Offset top = std::min(view.v_scroll, view.last_page_top);
    if (done && shown.complete) view.v_scroll = top;

    const Rect inner = draw_block(buf, area, output_title(frame.steps, session, view.wrap, total_rows, edit));
    if (inner.height == 0 || inner.width == 0) return;
    if (empty) {
        const std::string placeholder = edit ? "(empty input)" : "(empty " + std::string(stream_name(shown.stream)) + ")";
        draw_line(buf, inner.x, inner.y, {Span{placeholder, palette::placeholder}}, inner.width);
        return;
    }

    RowSource src{shown, wrap, d, cache, {}, {}, SIZE_MAX, {}};
    draw_rows(buf, inner, src, {top, total_rows}, view, edit ? std::string() : search.query);
}

}  // namespace vurn
