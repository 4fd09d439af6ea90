// Fuzz target for the line index, the display rewrite and search matching and
// highlighting. Widths must equal the rewritten lines, slices must be windows
// of them, the matching lines must be those whose lowered text holds the
// query, and highlight ranges must stay in bounds, ascending, apart.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "interaction/text_match.hpp"
#include "pipeline/line_index.hpp"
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

// The rows as the output pane draws them when wrapping at `width`.
void check_wrapped_rows(const std::u32string& row, std::size_t width, const vurn::Query& query) {
    for (std::size_t from = 0; from < row.size(); from += width) {
        std::u32string piece = row.substr(from, width);
        if (from + width < row.size()) piece.push_back(U'\u21a9');
        check_ranges(piece, query);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Byte 0 sets the query length, byte 1 the wrap width and slice window.
    const std::size_t query_length = std::min<std::size_t>(data[0] % 16, size - 2);
    const std::size_t knob = data[1];
    const auto* text = reinterpret_cast<const char*>(data + 2);
    const std::string_view query_text(text, query_length);
    const std::string_view bytes(text + query_length, size - 2 - query_length);

    const vurn::LineIndex index = vurn::build_line_index(bytes);
    const vurn::Query query = vurn::make_query(query_text);
    const std::vector<std::size_t> matches = vurn::matching_lines(bytes, index, query);
    const std::size_t wrap_width = knob % 7 + 1;
    const vurn::WrapIndex wrap = vurn::build_wrap_index(index, wrap_width);

    std::size_t next_match = 0;
    std::size_t widest = 0;
    for (std::size_t line = 0; line < vurn::line_count(index); ++line) {
        const std::string_view line_text = vurn::line_bytes(bytes, index, line);
        expect(line_text.find('\n') == std::string_view::npos);
        const std::u32string row = vurn::display_slice(line_text, 0, SIZE_MAX);
        expect(row.size() == vurn::line_width(index, line));
        widest = std::max(widest, row.size());

        const std::size_t from = knob % (row.size() + 2);
        const std::size_t count = knob / 8;
        expect(vurn::display_slice(line_text, from, count) ==
               (from < row.size() ? row.substr(from, count) : std::u32string()));

        const bool listed = next_match < matches.size() && matches[next_match] == line;
        if (listed) ++next_match;
        const bool contains = vurn::to_lower(vurn::decode_utf8(line_text)).find(query.lowered) !=
                              std::u32string::npos;
        expect(listed == contains);
        expect(vurn::line_contains(line_text, query) == contains);

        expect(vurn::locate(wrap, vurn::rows_before(wrap, line)) == (vurn::RowLocation{line, 0}));
        expect(vurn::rows_before(wrap, line + 1) - vurn::rows_before(wrap, line) ==
               vurn::wrapped_rows(row.size(), wrap_width));

        check_ranges(row, query);
        check_wrapped_rows(row, wrap_width, query);
    }
    expect(next_match == matches.size());
    expect(widest == index.max_width);
    return 0;
}
