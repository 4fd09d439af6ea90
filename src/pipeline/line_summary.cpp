#include "pipeline/line_summary.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pipeline/line_display.hpp"
#include "platform/byte_scan.hpp"

namespace vurn {

namespace {

// A slice looks at no fewer bytes than this, so that it can always settle a
// character (at most four bytes) or a "\r" and what follows it.
constexpr std::size_t k_min_window = 8;

// Whether all that is left after `fold` is the unsettled end of a last line
// (see settled_prefix), which waits for more bytes.
bool nothing_to_fold(const LineFold& fold, const LineIndex& index, std::string_view bytes) {
    const std::size_t lines = index.line_count();
    if (fold.line >= lines) return true;
    const std::string_view rest = bytes.substr(fold.pos, index.indexed_bytes() - fold.pos);
    return fold.line + 1 == lines && rest.size() < k_min_window &&
           rest.find('\n') == std::string_view::npos && settled_prefix(rest) == 0;
}

// Bytes taken at a time by the fast path of folding.
constexpr std::size_t k_plain_block = 64;

struct BlockBits {
    std::uint64_t newlines;  // bit i: byte i is "\n"
    bool plain;              // no tab and nothing above 0x7F
};

// Plain loops of fixed length first, which the compiler turns into vector
// compares; only a block that holds a "\n" has its bits gathered, eight bytes
// at a time: the zero-byte test on the word XOR "\n" flags each in its high
// bit, and a multiplication gathers those bits into one byte.
BlockBits block_bits(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    unsigned char other = 0;
    unsigned char newline_count = 0;
    for (std::size_t i = 0; i < k_plain_block; ++i) {
        other |= static_cast<unsigned char>((u[i] >= 0x80) | (u[i] == '\t'));
        newline_count += u[i] == '\n';
    }
    if (other != 0) return {0, false};
    if (newline_count == 0) return {0, true};
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    std::uint64_t newlines = 0;
    for (std::size_t w = 0; w < k_plain_block / 8; ++w) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + 8 * w, 8);
        const std::uint64_t x = word ^ (ones * '\n');
        const std::uint64_t is_newline = ~(((x & low7) + low7) | x | low7);
        newlines |= (((is_newline >> 7) * 0x0102040810204080) >> 56) << (8 * w);
    }
    return {newlines, true};
}

// Folds lines in order from `fold`, calling line_done(width) for each line
// whose "\n" it reaches and line_begun(line) for the line after it.
//
// Runs of bytes without tab or non-ASCII characters (the most common text)
// go a block at a time: there every byte is one column, but for a "\r"
// before a "\n", and the lines in a block are found from its bits. A block
// that ends in "\r" is left to the line by line path, which knows whether a
// "\n" follows.
template <class LineDone, class LineBegun>
bool fold_lines(LineFold& fold, const LineIndex& index, std::string_view bytes, std::size_t budget,
                LineDone line_done, LineBegun line_begun) {
    const std::size_t end = index.indexed_bytes();
    const std::size_t lines = index.line_count();
    const char* data = bytes.data();
    std::size_t line_by_line_until = 0;  // past the last block that was not plain
    while (fold.line < lines) {
        if (budget == 0) return nothing_to_fold(fold, index, bytes);
        std::size_t window = std::min(std::max(budget, k_min_window), end - fold.pos);
        const std::size_t window_start = fold.pos;
        std::size_t block = fold.pos;
        for (; window_start >= line_by_line_until &&
               block + k_plain_block <= window_start + window && budget > 0;
             block += k_plain_block) {
            const BlockBits bits = block_bits(data + block);
            if (!bits.plain || data[block + k_plain_block - 1] == '\r') {
                line_by_line_until = block + k_plain_block;
                break;
            }
            for (std::uint64_t b = bits.newlines; b != 0; b &= b - 1) {
                const std::size_t newline = block + static_cast<std::size_t>(std::countr_zero(b));
                const bool cr = newline > fold.pos && data[newline - 1] == '\r';
                line_done(fold.col + (newline - fold.pos) - (cr ? 1 : 0));
                fold = {fold.line + 1, newline + 1, 0};
                line_begun(fold.line);
            }
            const std::size_t block_end = block + k_plain_block;
            fold.col += block_end - fold.pos;
            fold.pos = block_end;
            budget -= std::min(
                budget, k_plain_block +
                            k_line_cost * static_cast<std::size_t>(std::popcount(bits.newlines)));
        }
        if (fold.pos != window_start) continue;
        // Character by character: a smaller window for the same budget.
        window = std::min(std::max(budget / k_decode_cost, k_min_window), end - fold.pos);
        const std::size_t newline = find_newline(bytes, fold.pos, fold.pos + window);
        if (newline < fold.pos + window) {
            // A "\r" before the "\n" was held back (it was the end of what
            // was settled), so it lies at or after fold.pos.
            const std::size_t text_end = line_text_end(bytes, fold.pos, newline);
            line_done(display_width_from(bytes.substr(fold.pos, text_end - fold.pos), fold.col));
            budget -= std::min(budget, (newline + 1 - fold.pos) * k_decode_cost + k_line_cost);
            fold = {fold.line + 1, newline + 1, 0};
            line_begun(fold.line);
            continue;
        }
        const std::string_view part = bytes.substr(fold.pos, window);
        const std::size_t settled = settled_prefix(part);
        fold.col = display_width_from(part.substr(0, settled), fold.col);
        fold.pos += settled;
        budget -= std::min(budget, window * k_decode_cost);
        if (fold.pos + window - settled == end) return true;
    }
    return true;
}

// Columns of the line being folded, as far as known.
std::size_t folded_columns(const LineFold& fold, const LineIndex& index, std::string_view bytes,
                           bool complete) {
    if (!complete || !nothing_to_fold(fold, index, bytes)) return fold.col;
    return display_width_from(bytes.substr(fold.pos, index.indexed_bytes() - fold.pos), fold.col);
}

// Records the rows before each checkpoint that folding has reached. A
// checkpoint can be placed at the start of the line being folded after
// folding entered it; it is recorded then, its rows being known.
// Returns the line of the next checkpoint to record, SIZE_MAX when none.
std::size_t record_checkpoints(WrapSummary& summary, const LineIndex& index) {
    std::vector<std::size_t>& rows = summary.checkpoint_rows;
    while (rows.size() < index.checkpoint_count()) {
        const std::size_t line = index.checkpoint(rows.size()).line;
        if (line > summary.fold.line) return line;
        rows.push_back(summary.rows);
    }
    return SIZE_MAX;
}

// The checkpoint at or before `line`, among those recorded.
std::size_t recorded_block_of_line(const WrapSummary& summary, const LineIndex& index,
                                   std::size_t line) {
    const std::size_t recorded = summary.checkpoint_rows.size();
    return std::min(index.checkpoint_of_line(line), recorded > 0 ? recorded - 1 : 0);
}

std::size_t rows_at_checkpoint(const WrapSummary& summary, std::size_t block) {
    return summary.checkpoint_rows.empty() ? 0 : summary.checkpoint_rows[block];
}

// Rows of one line that folding has reached. A line alone between two
// recorded checkpoints (every line longer than a checkpoint's stretch is)
// is not decoded again; any other is shorter than a stretch.
std::size_t line_rows(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                      const LineSpan& span, bool complete) {
    const std::size_t d = summary.wrap_width;
    if (span.line == summary.fold.line) {
        return wrapped_rows(folded_columns(summary.fold, index, bytes, complete), d);
    }
    const std::vector<std::size_t>& recorded = summary.checkpoint_rows;
    const std::size_t block = span.block;
    if (block + 1 < recorded.size() && span.start == index.checkpoint(block).offset &&
        index.checkpoint(block + 1).line == span.line + 1) {
        return recorded[block + 1] - recorded[block];
    }
    return wrapped_rows(display_width_of(text_of(bytes, span)), d);
}

}  // namespace

bool advance(WidthSummary& summary, const LineIndex& index, std::string_view bytes,
             std::size_t budget) {
    return fold_lines(
        summary.fold, index, bytes, budget,
        [&](std::size_t width) { summary.widest = std::max(summary.widest, width); },
        [](std::size_t) {});
}

std::size_t widest_line(const WidthSummary& summary, const LineIndex& index, std::string_view bytes,
                        bool complete) {
    if (summary.fold.line >= index.line_count()) return summary.widest;
    return std::max(summary.widest, folded_columns(summary.fold, index, bytes, complete));
}

std::size_t wrapped_rows(std::size_t width, std::size_t wrap_width) {
    // Most lines fit in one row; a division costs more than the test.
    return width <= wrap_width ? 1 : (width - 1) / wrap_width + 1;
}

WrapSummary wrap_summary(std::size_t wrap_width) {
    WrapSummary summary;
    summary.wrap_width = std::max<std::size_t>(wrap_width, 1);
    return summary;
}

bool advance(WrapSummary& summary, const LineIndex& index, std::string_view bytes,
             std::size_t budget) {
    // Folding adds no checkpoint: the next one to record is known ahead.
    std::size_t next_checkpoint_line = record_checkpoints(summary, index);
    return fold_lines(
        summary.fold, index, bytes, budget,
        [&](std::size_t width) { summary.rows += wrapped_rows(width, summary.wrap_width); },
        [&](std::size_t line) {
            if (line >= next_checkpoint_line)
                next_checkpoint_line = record_checkpoints(summary, index);
        });
}

std::size_t row_count(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                      bool complete) {
    if (summary.fold.line >= index.line_count()) return summary.rows;
    return summary.rows +
           wrapped_rows(folded_columns(summary.fold, index, bytes, complete), summary.wrap_width);
}

bool knows_rows_before(const WrapSummary& summary, std::size_t line) {
    return line <= summary.fold.line;
}

std::size_t rows_before(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                        std::size_t line, bool complete) {
    if (line == summary.fold.line) return summary.rows;
    if (line > summary.fold.line) return row_count(summary, index, bytes, complete);
    const std::size_t block = recorded_block_of_line(summary, index, line);
    std::size_t rows = rows_at_checkpoint(summary, block);
    LineSpan span = index.span(bytes, index.checkpoint(block).line);
    for (; span.line < line; span = index.next_span(bytes, span)) {
        rows += line_rows(summary, index, bytes, span, false);
    }
    return rows;
}

WrappedRow wrapped_row(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                       std::size_t row, bool complete) {
    const std::vector<std::size_t>& recorded = summary.checkpoint_rows;
    const std::size_t block =
        recorded.empty()
            ? 0
            : static_cast<std::size_t>(std::upper_bound(recorded.begin(), recorded.end(), row) -
                                       recorded.begin()) -
                  1;
    std::size_t first = rows_at_checkpoint(summary, block);
    WrappedRow at{index.span(bytes, index.checkpoint(block).line), 0, 1};
    for (;;) {
        at.pieces = line_rows(summary, index, bytes, at.line, complete);
        if (row < first + at.pieces || at.line.line + 1 >= index.line_count()) break;
        first += at.pieces;
        at.line = index.next_span(bytes, at.line);
    }
    at.piece = row - first;
    return at;
}

bool next_wrapped_row(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                      WrappedRow& row, bool complete) {
    if (row.piece + 1 < row.pieces) {
        ++row.piece;
        return true;
    }
    const std::size_t next = row.line.line + 1;
    if (next > summary.fold.line || next >= index.line_count()) return false;
    row.line = index.next_span(bytes, row.line);
    row.piece = 0;
    row.pieces = line_rows(summary, index, bytes, row.line, complete);
    return true;
}

RowLocation locate(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                   std::size_t row, bool complete) {
    if (row >= row_count(summary, index, bytes, complete)) return {index.line_count(), 0};
    const WrappedRow at = wrapped_row(summary, index, bytes, row, complete);
    return {at.line.line, at.piece};
}

}  // namespace vurn
