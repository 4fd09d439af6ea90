// How one line of a captured stream is shown: its columns once tabs and
// control characters are made printable, and windows of those columns. Pure
// functions of the line's bytes; they know nothing of where lines are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vurn {

// Columns of a line after the display rewrite: invalid UTF-8 decodes to
// U+FFFD, a tab becomes spaces up to the next multiple of 8, any other
// character below U+0020 or in U+007F..U+009F becomes "?". Each character
// takes one column, except the zero-width ones (combining marks, U+200B and
// the like), which belong to the column of the character before them; at the
// start of a line, with none before them, they take no column and are left
// out. A double-width character counts one column too: where a row's cells
// run out, the toolkit cuts it.
std::size_t display_width_of(std::string_view line_bytes);
// The columns a line reaches when `part` follows a first part that ended at
// column `col`: display_width_of(a + b) is display_width_from(b,
// display_width_of(a)) when `a` ends on a character boundary of a + b.
std::size_t display_width_from(std::string_view part, std::size_t col);
// How much of the known start of a line keeps its meaning whatever bytes
// follow: all of it but a "\r" at its end (a "\n" may come and drop it) or a
// character cut short at its end (its next bytes may complete it).
std::size_t settled_prefix(std::string_view line_start);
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
std::u32string display_slice(std::string_view line_bytes, std::size_t from_col,
                             std::size_t max_cols, SliceCursor& cursor);

}  // namespace vurn
