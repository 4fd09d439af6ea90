/*
 * Keeps the cell grid and writes text into it. set_string opens a run with text_run and passes it
 * to put_text, which decodes one character at a time for put_char; that draws it with put_cell,
 * joins a zero-width one to the last drawn cell with attach_mark, or stops when the run is full.
 * The run carries the next column and the last drawn one from call to call. A wide character takes
 * two cells, the second empty and flagged as a continuation, and both must change together.
 */
#include "tui/buffer.hpp"

#include <algorithm>
#include <cassert>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Keeps the style, so a half-erased wide character leaves its colour behind.
void blank(Cell& cell) {
    cell.symbol.assign(1, ' ');  // not = " ": g++ 12 warns falsely (-Wrestrict)
    cell.continuation = false;
}

// Called before the cell at x is overwritten: the other half of a wide
// character that x belongs to must not survive on its own.
void detach(Buffer& buf, std::uint16_t x, std::uint16_t y) {
    // put_cell sets the flag only on the cell right of a lead, so a continuation has a column to
    // its left and x - 1 does not wrap.
    if (buf.cell(x, y).continuation) {
        blank(buf.cell(x - 1, y));
    } else if (x + 1 < buf.width() && buf.cell(x + 1, y).continuation) {
        blank(buf.cell(x + 1, y));
    }
}

void put_cell(Buffer& buf, std::uint16_t x, std::uint16_t y, char32_t c, Style style, bool wide) {
    // Both target cells are detached before either is written. Writing 漢 at column 1 over "漢字"
    // hits the right half of one character and the left half of the next, so columns 0 and 3 are
    // blanked.
    detach(buf, x, y);
    if (wide) detach(buf, x + 1, y);
    Cell& cell = buf.cell(x, y);
    if (c < 0x80 && cell.symbol.size() == 1) {
        cell.symbol[0] = static_cast<char>(c);
    } else if (c < 0x80) {
        cell.symbol.assign(1, static_cast<char>(c));
    } else {
        cell.symbol.clear();
        append_utf8(cell.symbol, c);
    }
    cell.style = style;
    cell.continuation = false;
    if (wide) {
        Cell& right = buf.cell(x + 1, y);
        right.symbol.clear();
        right.style = style;
        right.continuation = true;
    }
}

void attach_mark(Buffer& buf, const TextRun& run, char32_t c) {
    if (!run.last) return;
    Cell& cell = buf.cell(*run.last, run.y);
    // The count includes the base character, so a cell accepts max_marks_per_cell marks and drops
    // further ones, which bounds the length of its symbol.
    if (char_count(cell.symbol) > max_marks_per_cell) return;
    append_utf8(cell.symbol, c);
}

}  // namespace

Buffer::Buffer(std::uint16_t width, std::uint16_t height) { resize(width, height); }

void Buffer::resize(std::uint16_t width, std::uint16_t height) {
    width_ = width;
    height_ = height;
    // The product is taken in size_t because 65535 * 65535 overflows int.
    cells_.assign(std::size_t{width} * height, Cell{});
}

void Buffer::clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

const Cell& Buffer::cell(std::uint16_t x, std::uint16_t y) const {
    // The assert is gone in builds with NDEBUG, so staying in range is up to the caller.
    assert(x < width_ && y < height_);
    return cells_[std::size_t{y} * width_ + x];
}

Cell& Buffer::cell(std::uint16_t x, std::uint16_t y) {
    assert(x < width_ && y < height_);
    return cells_[std::size_t{y} * width_ + x];
}

TextRun text_run(const Buffer& buf, std::uint16_t x, std::uint16_t y, std::uint16_t max_columns) {
    // With end equal to x the run is empty, and it stays so when the start lies outside the
    // buffer, so nothing is written there.
    TextRun run{x, y, x, std::nullopt};
    if (x < buf.width() && y < buf.height()) {
        // The sum is wider than 16 bits: 4 + 65535 is clipped to the buffer's width instead of
        // wrapping to 3.
        run.end = static_cast<std::uint16_t>(std::min<unsigned>(x + max_columns, buf.width()));
    }
    return run;
}

namespace {

// Draws one character into the run; false once the run is full.
bool put_char(Buffer& buf, TextRun& run, char32_t c, Style style) {
    if (c >= 0x20 && c < 0x7f) {
        // The common case, printable ASCII: one column, no marks.
        if (run.x >= run.end) {
            // A later piece of the same run may open with a mark, which must not join the
            // character before the cut.
            run.last.reset();
            return false;
        }
        put_cell(buf, run.x, run.y, c, style, false);
        run.last = run.x;
        ++run.x;
        return true;
    }
    // Replaced before the width is measured, so a control character takes a column like any "?"
    // and is not treated as a mark.
    if (is_control(c)) c = U'?';
    const int width = std::clamp(display_width(c), 0, 2);
    // Handled before the check for a full run, so a mark can still join a character that took the
    // last column.
    if (width == 0) {
        attach_mark(buf, run, c);
        return true;
    }
    if (run.x >= run.end) {
        // Marks that follow belong to this undrawn character.
        run.last.reset();
        return false;
    }
    if (width == 2 && run.end - run.x < 2) {
        // Half a character cannot be drawn; its marks go with it.
        put_cell(buf, run.x, run.y, U' ', style, false);
        run.x = run.end;
        run.last.reset();
        return false;
    }
    put_cell(buf, run.x, run.y, c, style, width == 2);
    run.last = run.x;
    run.x = static_cast<std::uint16_t>(run.x + width);
    return true;
}

}  // namespace

std::uint16_t put_text(Buffer& buf, TextRun& run, std::string_view utf8, Style style) {
    const std::uint16_t start = run.x;
    std::size_t pos = 0;
    // decode_next moves pos forward; the loop ends with the text or at the first character that
    // does not fit.
    while (pos < utf8.size() && put_char(buf, run, decode_next(utf8, pos), style)) {
    }
    return static_cast<std::uint16_t>(run.x - start);
}

std::uint16_t put_chars(Buffer& buf, TextRun& run, std::u32string_view chars, Style style) {
    const std::uint16_t start = run.x;
    for (std::size_t i = 0; i < chars.size() && put_char(buf, run, chars[i], style); ++i) {
    }
    return static_cast<std::uint16_t>(run.x - start);
}

std::uint16_t set_string(Buffer& buf, std::uint16_t x, std::uint16_t y, std::string_view utf8,
                         Style style, std::uint16_t max_columns) {
    TextRun run = text_run(buf, x, y, max_columns);
    return put_text(buf, run, utf8, style);
}

void set_style(Buffer& buf, Rect area, Style style) {
    // An area that starts past the edge gives an end no greater than its start, so its loop does
    // not run. Cells are styled singly, so an area may cover just one half of a wide character.
    const unsigned x_end = std::min<unsigned>(area.x + area.width, buf.width());
    const unsigned y_end = std::min<unsigned>(area.y + area.height, buf.height());
    for (unsigned y = area.y; y < y_end; ++y) {
        for (unsigned x = area.x; x < x_end; ++x) {
            buf.cell(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)).style = style;
        }
    }
}

}  // namespace vurn
