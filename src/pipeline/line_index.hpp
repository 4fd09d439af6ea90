// Index of the lines of one captured stream: where each line starts and how
// many columns it takes once tabs and control characters are made printable,
// and the wrapped rows of those lines. Built once per stream (and wrap width);
// frames then slice and locate lines without scanning the bytes again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vurn {

// A list of 64-bit values stored in 32 bits each. `high` records from which
// position on the upper 32 bits take a new value; it stays empty while every
// value is below 2^32, which is all that a stream under 4 GiB ever needs.
struct PackedValues {
    struct HighRun {
        std::size_t first;
        std::uint32_t high;
    };
    std::vector<std::uint32_t> low;
    std::vector<HighRun> high;
};

void push_value(PackedValues& values, std::uint64_t value);
std::uint64_t value_at(const PackedValues& values, std::size_t i);
std::size_t value_count(const PackedValues& values);
// Index of the last value <= target in an ascending list, or value_count when
// the first value is already above it.
std::size_t last_not_above(const PackedValues& values, std::uint64_t target);

// Lines end at each "\n", which is dropped together with a "\r" just before
// it; text after the last "\n" is a last line, and an empty text has none.
struct LineIndex {
    PackedValues starts;  // byte offset of each line's first byte
    PackedValues widths;  // display columns of each line
    std::size_t max_width = 0;
    std::size_t indexed = 0;  // how many bytes of the stream it describes
};

LineIndex build_line_index(std::string_view bytes);
std::size_t line_count(const LineIndex& index);
std::size_t line_width(const LineIndex& index, std::size_t line);
// The bytes of a line without its "\n" or "\r\n"; `bytes` are those the
// index was built from.
std::string_view line_bytes(std::string_view bytes, const LineIndex& index, std::size_t line);
// The line that byte `pos` belongs to (a "\n" belongs to the line it ends),
// searched forward from `from_line`, which must start at or before `pos`.
// Cheap when `pos` lies near `from_line`, as when walking hits in order.
std::size_t line_of_byte(const LineIndex& index, std::size_t pos, std::size_t from_line = 0);

// Columns of a line after the display rewrite: invalid UTF-8 decodes to
// U+FFFD, a tab becomes spaces up to the next multiple of 8, any other
// character below U+0020 or in U+007F..U+009F becomes "?". Each character
// takes one column, except the zero-width ones (combining marks, U+200B and
// the like), which belong to the column of the character before them; at the
// start of a line, with none before them, they take no column and are left
// out. A double-width character counts one column too: where a row's cells
// run out, the toolkit cuts it.
std::size_t display_width_of(std::string_view line_bytes);
// Whether `c` takes no column in the rewrite (display_width says 0).
bool is_zero_width(char32_t c);
// The rewritten characters of columns `from_col` up to `from_col + max_cols`,
// with the zero-width characters that belong to those columns: the slice
// takes those after its last character and leaves out those after the
// character at `from_col - 1`. A tab that straddles `from_col` gives its
// remaining spaces. Reads only as far into the line as the last column it
// returns, and past it the zero-width characters and one more character.
std::u32string display_slice(std::string_view line_bytes, std::size_t from_col,
                             std::size_t max_cols);
// Where column `col` starts in a slice taken from column 0: the index of
// its character, after the zero-width characters of the column before; the
// slice's size when it ends before `col`.
std::size_t index_of_column(std::u32string_view row, std::size_t col);

// A character boundary of a line and the display column it starts at.
struct SliceCursor {
    std::size_t pos = 0;
    std::size_t col = 0;
};
// display_slice that starts reading at `cursor` instead of the line's start
// and leaves it where the slice ended, so that consecutive slices of one
// line (its wrapped pieces) read it once in all. A cursor past `from_col`
// starts over.
std::u32string display_slice(std::string_view line_bytes, std::size_t from_col, std::size_t max_cols,
                             SliceCursor& cursor);

// Rows of the lines wrapped at `wrap_width` columns: a line of n columns
// takes one row when n is 0, else ceil(n / wrap_width).
struct WrapIndex {
    std::size_t wrap_width = 1;
    PackedValues first_rows;  // rows before each line, then the total
};

struct RowLocation {
    std::size_t line;
    std::size_t piece;  // which wrapped piece of the line, from 0
    bool operator==(const RowLocation&) const = default;
};

// `wrap_width` must be at least 1.
std::size_t wrapped_rows(std::size_t width, std::size_t wrap_width);
// `wrap_width` 0 is taken as 1.
WrapIndex build_wrap_index(const LineIndex& index, std::size_t wrap_width);
std::size_t row_count(const WrapIndex& wrap);
// Rows of the lines before `line`; lines past the end add nothing.
std::size_t rows_before(const WrapIndex& wrap, std::size_t line);
// The line and piece drawn on `row`; past the last row, {line count, 0}.
RowLocation locate(const WrapIndex& wrap, std::size_t row);

}  // namespace vurn
