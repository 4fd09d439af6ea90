#include "pipeline/line_index.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::size_t tab_stop = 8;

std::size_t after_tab(std::size_t col) { return (col / tab_stop + 1) * tab_stop; }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Whether every byte is U+0020..U+007E: one column each, no rewrite. Without
// an early exit the compiler vectorises this; (b + 1) as a signed byte is
// below 0x21 exactly for controls, DEL and bytes above 0x7F.
bool is_plain(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    unsigned char other = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        other |= static_cast<signed char>(p[i] + 1) < 0x21;
    }
    return other == 0;
}

// End of the run of ASCII bytes other than tab that starts at `pos`, eight
// bytes at a time: a byte is flagged by its high bit, a tab by the zero-byte
// test on the word XOR tabs.
std::size_t ascii_run_end(std::string_view s, std::size_t pos) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    while (pos + 8 <= s.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, s.data() + pos, 8);
        const std::uint64_t tabs = word ^ (ones * '\t');
        if (((word | ((tabs - ones) & ~tabs)) & high_bits) != 0) break;
        pos += 8;
    }
    while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80 && s[pos] != '\t') ++pos;
    return pos;
}

// A default WrapIndex has no entries at all, not even the total.
std::size_t wrapped_lines(const WrapIndex& wrap) {
    const std::size_t entries = wrap.first_rows.low.size();
    return entries == 0 ? 0 : entries - 1;
}

char32_t next_char(std::string_view s, std::size_t& pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    return decode_next(s, pos);
}

// The zero-width characters of one plane as bits, made once from
// display_width: the rewrite asks about every non-ASCII character of a
// stream, and a bit costs far less than ICU's property look-ups.
using PlaneBits = std::array<std::uint64_t, 0x10000 / 64>;

PlaneBits zero_width_bits(char32_t plane_start) {
    PlaneBits bits{};
    for (char32_t c = std::max<char32_t>(plane_start, 0x300); c < plane_start + 0x10000; ++c) {
        if (display_width(c) == 0) bits[(c & 0xFFFF) >> 6] |= std::uint64_t{1} << (c & 63);
    }
    return bits;
}

bool has_bit(const PlaneBits& bits, char32_t c) {
    return ((bits[(c & 0xFFFF) >> 6] >> (c & 63)) & 1) != 0;
}

bool zero_width_above_basic_plane(char32_t c) {
    if (c < 0x20000) {
        static const PlaneBits supplementary = zero_width_bits(0x10000);
        return has_bit(supplementary, c);
    }
    return display_width(c) == 0;
}

// is_zero_width, small enough for the loops below to inline.
inline bool zero_width(char32_t c) {
    if (c < 0x300) return false;  // Latin text never needs a table
    if (c >= 0x10000) return zero_width_above_basic_plane(c);
    static const PlaneBits basic = zero_width_bits(0);
    return has_bit(basic, c);
}

}  // namespace

void push_value(PackedValues& values, std::uint64_t value) {
    const auto high = static_cast<std::uint32_t>(value >> 32);
    const std::uint32_t current = values.high.empty() ? 0 : values.high.back().high;
    if (high != current) values.high.push_back({values.low.size(), high});
    values.low.push_back(static_cast<std::uint32_t>(value));
}

std::uint64_t value_at(const PackedValues& values, std::size_t i) {
    const std::uint64_t low = values.low[i];
    if (values.high.empty()) return low;
    const auto run = std::upper_bound(values.high.begin(), values.high.end(), i,
                                      [](std::size_t k, const auto& r) { return k < r.first; });
    if (run == values.high.begin()) return low;
    return (std::uint64_t{std::prev(run)->high} << 32) | low;
}

std::size_t value_count(const PackedValues& values) { return values.low.size(); }

std::size_t last_not_above(const PackedValues& values, std::uint64_t target) {
    std::size_t first_above = 0;
    if (values.high.empty()) {
        if (target > std::numeric_limits<std::uint32_t>::max()) {
            first_above = values.low.size();
        } else {
            first_above = static_cast<std::size_t>(
                std::upper_bound(values.low.begin(), values.low.end(), target) -
                values.low.begin());
        }
    } else {
        std::size_t lo = 0;
        std::size_t hi = values.low.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (value_at(values, mid) <= target) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        first_above = lo;
    }
    return first_above == 0 ? values.low.size() : first_above - 1;
}

bool is_zero_width(char32_t c) { return zero_width(c); }

std::size_t display_width_of(std::string_view line) {
    if (is_plain(line)) return line.size();
    std::size_t col = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t run_end = ascii_run_end(line, pos);
        col += run_end - pos;
        pos = run_end;
        if (pos == line.size()) break;
        if (line[pos] == '\t') {
            col = after_tab(col);
            ++pos;
        } else if (!zero_width(decode_next(line, pos))) {
            ++col;
        }
    }
    return col;
}

std::u32string display_slice(std::string_view line, std::size_t from_col, std::size_t max_cols,
                             SliceCursor& cursor) {
    if (cursor.col > from_col || cursor.pos > line.size()) cursor = {};
    std::u32string out;
    out.reserve(std::min(max_cols, line.size()));
    const std::size_t to_col = from_col + std::min(max_cols, SIZE_MAX - from_col);
    std::size_t pos = cursor.pos;
    std::size_t col = cursor.col;
    while (pos < line.size()) {
        const auto byte = static_cast<unsigned char>(line[pos]);
        if (byte >= 0x20 && byte < 0x7f) {  // printable ASCII: one column, as is
            if (col >= to_col) break;
            if (col >= from_col) out.push_back(byte);
            ++pos;
            ++col;
            continue;
        }
        const std::size_t start = pos;
        const char32_t c = next_char(line, pos);
        if (zero_width(c)) {
            // It belongs to the column before: the character at col - 1.
            if (col > from_col && col <= to_col) out.push_back(c);
            continue;
        }
        if (col >= to_col) {
            // Past the slice; only the zero-width characters above were read on.
            pos = start;
            break;
        }
        const std::size_t next = c == '\t' ? after_tab(col) : col + 1;
        if (next > from_col) {
            const char32_t shown = c == '\t' ? U' ' : is_control(c) ? U'?' : c;
            out.append(std::min(next, to_col) - std::max(col, from_col), shown);
        }
        if (next > to_col) {
            // A tab that runs past the slice: the next slice starts inside it.
            pos = start;
            break;
        }
        col = next;
    }
    cursor = {pos, col};
    return out;
}

std::u32string display_slice(std::string_view line, std::size_t from_col, std::size_t max_cols) {
    SliceCursor cursor;
    return display_slice(line, from_col, max_cols, cursor);
}

std::size_t index_of_column(std::u32string_view row, std::size_t col) {
    std::size_t i = 0;
    for (std::size_t c = 0; i < row.size(); ++i) {
        if (zero_width(row[i])) continue;
        if (c == col) break;
        ++c;
    }
    return i;
}

LineIndex build_line_index(std::string_view bytes) {
    LineIndex index;
    const char* data = bytes.data();
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto* newline =
            static_cast<const char*>(std::memchr(data + start, '\n', bytes.size() - start));
        std::size_t end = newline ? static_cast<std::size_t>(newline - data) : bytes.size();
        const std::size_t next = newline ? end + 1 : end;
        if (newline && end > start && data[end - 1] == '\r') --end;
        const std::size_t width = display_width_of(bytes.substr(start, end - start));
        push_value(index.starts, start);
        push_value(index.widths, width);
        index.max_width = std::max(index.max_width, width);
        start = next;
    }
    index.indexed = bytes.size();
    // The vectors grew by doubling; an index lives as long as its stream.
    index.starts.low.shrink_to_fit();
    index.widths.low.shrink_to_fit();
    return index;
}

std::size_t line_count(const LineIndex& index) { return value_count(index.starts); }

std::size_t line_width(const LineIndex& index, std::size_t line) {
    return value_at(index.widths, line);
}

std::string_view line_bytes(std::string_view bytes, const LineIndex& index, std::size_t line) {
    const std::size_t start = value_at(index.starts, line);
    std::size_t end =
        line + 1 < line_count(index) ? value_at(index.starts, line + 1) : bytes.size();
    // Only the last line can lack its "\n"; a line never holds one inside.
    if (end > start && bytes[end - 1] == '\n') {
        --end;
        if (end > start && bytes[end - 1] == '\r') --end;
    }
    return bytes.substr(start, end - start);
}

std::size_t line_of_byte(const LineIndex& index, std::size_t pos, std::size_t from_line) {
    // Gallop forward, then bisect the last step: start(lo) <= pos always,
    // and hi is past the end or starts after pos.
    const std::size_t lines = line_count(index);
    std::size_t lo = from_line;
    if (lo >= lines) return lo;
    std::size_t step = 1;
    std::size_t hi = lo + step;
    while (hi < lines && value_at(index.starts, hi) <= pos) {
        lo = hi;
        step *= 2;
        hi = lo + step;
    }
    hi = std::min(hi, lines);
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (value_at(index.starts, mid) <= pos) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return lo;
}

std::size_t wrapped_rows(std::size_t width, std::size_t wrap_width) {
    return width == 0 ? 1 : (width - 1) / wrap_width + 1;
}

WrapIndex build_wrap_index(const LineIndex& index, std::size_t wrap_width) {
    WrapIndex wrap;
    wrap.wrap_width = std::max<std::size_t>(wrap_width, 1);
    const std::size_t lines = line_count(index);
    wrap.first_rows.low.reserve(lines + 1);
    std::uint64_t total = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        push_value(wrap.first_rows, total);
        total += wrapped_rows(line_width(index, line), wrap.wrap_width);
    }
    push_value(wrap.first_rows, total);
    return wrap;
}

std::size_t row_count(const WrapIndex& wrap) { return rows_before(wrap, wrapped_lines(wrap)); }

std::size_t rows_before(const WrapIndex& wrap, std::size_t line) {
    if (value_count(wrap.first_rows) == 0) return 0;
    return value_at(wrap.first_rows, std::min(line, wrapped_lines(wrap)));
}

RowLocation locate(const WrapIndex& wrap, std::size_t row) {
    if (row >= row_count(wrap)) return {wrapped_lines(wrap), 0};
    const std::size_t line = last_not_above(wrap.first_rows, row);
    return {line, row - value_at(wrap.first_rows, line)};
}

}  // namespace vurn
