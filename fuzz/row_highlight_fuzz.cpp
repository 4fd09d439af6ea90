// Fuzz target for the line index and its summaries, the display rewrite and
// search matching and highlighting. The index and the summaries are fed the
// text in pieces, as a stream that grows; the widest line and the wrapped
// rows must agree with the columns of the rewritten lines, slices must be
// windows of them (zero-width characters going with the column before), the
// matching lines must be those whose lowered text holds the query, and
// highlight ranges must stay in bounds, ascending, apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "interaction/highlight.hpp"
#include "interaction/line_scan.hpp"
#include "interaction/text_match.hpp"
#include "pipeline/line_display.hpp"
#include "pipeline/line_index.hpp"
#include "pipeline/line_summary.hpp"
#include "platform/unicode.hpp"

namespace {

void expect(bool ok) {
    if (!ok) std::abort();
}

void check_ranges(std::u32string_view row, const vurn::Query& query) {
    const std::vector<vurn::CharRange> ranges = vurn::highlight_ranges(row, query);
    std::size_t previous_end = 0;
    for (const vurn::CharRange& r : ranges) {
        expect(previous_end <= r.begin && r.begin < r.end && r.end <= row.size());
        previous_end = r.end;
    }
    const bool occurs =
        !query.lowered.empty() && vurn::to_lower(row).find(query.lowered) != std::u32string::npos;
    expect(ranges.empty() != occurs);
}

std::size_t columns_of(std::u32string_view row) {
    std::size_t columns = 0;
    for (const char32_t c : row) columns += vurn::is_zero_width(c) ? 0 : 1;
    return columns;
}

// The characters of columns [from, from + count) of a row cut from column 0.
std::u32string columns_window(std::u32string_view row, std::size_t from, std::size_t count) {
    const std::size_t begin = vurn::index_of_column(row, from);
    const std::size_t end = vurn::index_of_column(row, from + std::min(count, SIZE_MAX - from));
    return std::u32string(row.substr(begin, end - begin));
}

// The rows as the output pane draws them when wrapping at `width`, read on
// from piece to piece as the pane does.
void check_wrapped_rows(std::string_view line, const std::u32string& row, std::size_t width,
                        const vurn::Query& query) {
    const std::size_t columns = columns_of(row);
    vurn::SliceCursor cursor;
    for (std::size_t from = 0; from < columns; from += width) {
        std::u32string piece = vurn::display_slice(line, from, width, cursor);
        expect(piece == columns_window(row, from, width));
        if (from + width < columns) piece.push_back(U'\u21a9');
        check_ranges(piece, query);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0 sets the query length, byte 1 the wrap width, the slice window
    // and the size of the pieces the stream arrives in.
    const std::size_t query_length = std::min<std::size_t>(data[0] % 16, size - 2);
    const std::size_t knob = data[1];
    const auto* text = reinterpret_cast<const char*>(data + 2);
    const std::string_view query_text(text, query_length);
    const std::string_view bytes(text + query_length, size - 2 - query_length);

    const std::size_t wrap_width = knob % 7 + 1;
    const std::size_t piece = knob % 11 + 1;
    vurn::LineIndex index;
    vurn::WidthSummary widths;
    vurn::WrapSummary wrap = vurn::wrap_summary(wrap_width);
    for (std::size_t end = 0; end < bytes.size();) {
        end = std::min(bytes.size(), end + piece);
        const std::string_view so_far = bytes.substr(0, end);
        expect(index.extend(so_far));
        vurn::advance(widths, index, so_far, piece);
        vurn::advance(wrap, index, so_far, piece);
    }
    for (bool done = false; !done;) done = vurn::advance(widths, index, bytes, piece);
    for (bool done = false; !done;) done = vurn::advance(wrap, index, bytes, piece);
    const vurn::Query query = vurn::make_query(query_text);
    const std::vector<std::size_t> matches = vurn::matching_lines(bytes, index, query);

    std::size_t next_match = 0;
    std::size_t widest = 0;
    std::size_t rows = 0;
    for (std::size_t line = 0; line < index.line_count(); ++line) {
        const std::string_view line_text = index.line_bytes(bytes, line);
        expect(line_text.find('\n') == std::string_view::npos);
        const std::u32string row = vurn::display_slice(line_text, 0, SIZE_MAX);
        const std::size_t columns = columns_of(row);
        expect(row.empty() || !vurn::is_zero_width(row[0]));
        widest = std::max(widest, columns);

        const std::size_t from = knob % (columns + 2);
        const std::size_t count = knob / 8;
        expect(vurn::display_slice(line_text, from, count) == columns_window(row, from, count));

        const bool listed = next_match < matches.size() && matches[next_match] == line;
        if (listed) ++next_match;
        const bool contains = vurn::to_lower(vurn::decode_utf8(line_text)).find(query.lowered) !=
                              std::u32string::npos;
        expect(listed == contains);
        expect(vurn::line_contains(line_text, query) == contains);

        expect(vurn::rows_before(wrap, index, bytes, line, true) == rows);
        expect(vurn::locate(wrap, index, bytes, rows, true) == (vurn::RowLocation{line, 0}));
        rows += vurn::wrapped_rows(columns, wrap_width);

        check_ranges(row, query);
        check_wrapped_rows(line_text, row, wrap_width, query);
    }
    expect(next_match == matches.size());
    expect(widest == vurn::widest_line(widths, index, bytes, true));
    expect(rows == vurn::row_count(wrap, index, bytes, true));
    return 0;
}
