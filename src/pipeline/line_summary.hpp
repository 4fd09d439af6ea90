// Facts about the lines of a stream that take every line decoded: the width
// of the widest line, and the rows of the lines wrapped at one width. Each is
// built on demand in slices of bounded work, and follows its index as the
// stream grows: a line still growing is folded on from where the last slice
// stopped, never read again from its start. Nothing is stored per line; the
// wrapped rows keep one count per checkpoint of the index.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "pipeline/line_index.hpp"

namespace vurn {

// Where folding has got to: the lines before `line` are done, and `line`
// is done up to byte `pos`, which it reached at display column `col`.
struct LineFold {
    std::size_t line = 0;
    std::size_t pos = 0;
    std::size_t col = 0;
};

// What a slice counts against its budget: each byte, each line this many
// bytes more (so that a slice over very short lines is no longer than one
// over long ones), and the bytes of lines decoded character by character
// (those with tabs or non-ASCII characters) k_decode_cost times.
inline constexpr std::size_t k_line_cost = 16;
inline constexpr std::size_t k_decode_cost = 4;

struct WidthSummary {
    LineFold fold;
    std::size_t widest = 0;  // the widest of the lines done
};

// Folds in at most about `budget` more bytes of what `index` has taken in
// of `bytes`, counted as above (always at least a character). Returns whether
// everything is folded, apart from the unsettled end of a last line (see
// settled_prefix), which waits for more bytes.
bool advance(WidthSummary& summary, const LineIndex& index, std::string_view bytes,
             std::size_t budget);
// The columns of the widest line folded so far. `complete` says that no
// more bytes will come, so that the unsettled end of the last line counts.
std::size_t widest_line(const WidthSummary& summary, const LineIndex& index, std::string_view bytes,
                        bool complete);

// `wrap_width` must be at least 1: a line of n columns takes one row when n
// is 0, else ceil(n / wrap_width).
std::size_t wrapped_rows(std::size_t width, std::size_t wrap_width);

struct WrapSummary {
    std::size_t wrap_width = 1;
    LineFold fold;
    std::size_t rows = 0;  // rows of the lines before fold.line
    // Rows before the line of each checkpoint of the index, as far as folded.
    std::vector<std::size_t> checkpoint_rows;
};

// `wrap_width` 0 is taken as 1.
WrapSummary wrap_summary(std::size_t wrap_width);
// As for the widths: at most about `budget` more bytes.
bool advance(WrapSummary& summary, const LineIndex& index, std::string_view bytes,
             std::size_t budget);

// The functions below take `complete` as widest_line does. The rows known
// are those of the lines done and of what is folded of the line after them.
std::size_t row_count(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                      bool complete);
// Whether the rows before `line` are all known.
bool knows_rows_before(const WrapSummary& summary, std::size_t line);
// Rows of the lines before `line`, exact where knows_rows_before says so;
// past that the rows known. Lines past the end add nothing.
std::size_t rows_before(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                        std::size_t line, bool complete);

struct RowLocation {
    std::size_t line;
    std::size_t piece;  // which wrapped piece of the line, from 0
    bool operator==(const RowLocation&) const = default;
};

// One wrapped row with its line, for walking on row by row.
struct WrappedRow {
    LineSpan line;
    std::size_t piece = 0;
    std::size_t pieces = 1;  // rows of the line, as far as known
};

// The line and piece drawn on `row`; past the rows known, {line count, 0}.
RowLocation locate(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                   std::size_t row, bool complete);
// `row` must be below row_count.
WrappedRow wrapped_row(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                       std::size_t row, bool complete);
// Moves to the next row; false when `row` is the last row known.
bool next_wrapped_row(const WrapSummary& summary, const LineIndex& index, std::string_view bytes,
                      WrappedRow& row, bool complete);

}  // namespace vurn
