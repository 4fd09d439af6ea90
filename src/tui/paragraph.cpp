/*
 * Draws styled text into a Buffer: draw_paragraph picks the lines that fall on the area's rows and
 * hands each to draw_line, which puts its spans one after another through a single run.
 */
#include "tui/paragraph.hpp"

#include "platform/unicode.hpp"

namespace vurn {

namespace {

// Consumes up to `skip` characters from the front of text; returns the byte
// position where drawing starts.
std::size_t skip_chars(std::string_view text, std::size_t& skip) {
    std::size_t pos = 0;
    while (skip > 0 && pos < text.size()) {
        decode_next(text, pos);
        --skip;
    }
    return pos;
}

}  // namespace

std::uint16_t draw_line(Buffer& buf, std::uint16_t x, std::uint16_t y, const Line& line,
                        std::uint16_t max_columns, std::size_t h_offset) {
    TextRun run = text_run(buf, x, y, max_columns);
    std::uint16_t used = 0;
    for (const Span& span : line) {
        const std::string_view text = span.text;
        // h_offset is counted down across the spans: an offset of 3 over "ab" and "cd" uses up 2
        // in the first span and 1 in the second, so drawing starts at "d".
        const std::size_t start = skip_chars(text, h_offset);
        used =
            static_cast<std::uint16_t>(used + put_text(buf, run, text.substr(start), span.style));
    }
    return used;
}

void draw_paragraph(Buffer& buf, Rect area, std::span<const Line> lines, std::size_t v_offset,
                    std::size_t h_offset) {
    for (std::uint16_t row = 0; row < area.height; ++row) {
        // The first test keeps the subtraction from going below zero; subtracting also avoids a
        // v_offset + row that could overflow.
        if (v_offset >= lines.size() || row >= lines.size() - v_offset) break;
        const unsigned y = unsigned{area.y} + row;
        if (y >= buf.height()) break;
        draw_line(buf, area.x, static_cast<std::uint16_t>(y), lines[v_offset + row], area.width,
                  h_offset);
    }
}

}  // namespace vurn
