#include "pipeline/line_display.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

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

bool is_zero_width(char32_t c) { return zero_width(c); }

std::size_t display_width_from(std::string_view part, std::size_t col) {
    if (is_plain(part)) return col + part.size();
    for (std::size_t pos = 0; pos < part.size();) {
        const std::size_t run_end = ascii_run_end(part, pos);
        col += run_end - pos;
        pos = run_end;
        if (pos == part.size()) break;
        if (part[pos] == '\t') {
            col = after_tab(col);
            ++pos;
        } else if (!zero_width(decode_next(part, pos))) {
            ++col;
        }
    }
    return col;
}

std::size_t display_width_of(std::string_view line) { return display_width_from(line, 0); }

std::size_t settled_prefix(std::string_view line_start) {
    const std::size_t n = line_start.size();
    if (n == 0) return 0;
    if (line_start[n - 1] == '\r') return n - 1;
    // Only the last byte that is not a continuation byte, among the last
    // three, can start a character that more bytes would complete.
    std::size_t lead = n - 1;
    while (lead > 0 && n - lead < 4 && is_continuation(line_start[lead])) --lead;
    const auto lead_byte = static_cast<unsigned char>(line_start[lead]);
    if (lead_byte < 0x80 || is_continuation(line_start[lead])) return n;
    // It is cut short when, followed by continuation bytes, it would be
    // decoded past the end. Two fillers, because the second byte's range
    // depends on the lead (E0 wants A0..BF, ED 80..9F): one of 80 and A0
    // suits every lead that a continuation can follow.
    const std::size_t have = n - lead;
    for (const char filler : {'\x80', '\xA0'}) {
        char padded[8];
        std::memcpy(padded, line_start.data() + lead, have);
        std::memset(padded + have, filler, sizeof padded - have);
        std::size_t pos = 0;
        decode_next(std::string_view(padded, sizeof padded), pos);
        if (pos > have) return lead;
    }
    return n;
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

}  // namespace vurn
