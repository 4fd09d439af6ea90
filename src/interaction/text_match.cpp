#include "interaction/text_match.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr char32_t capital_sigma = 0x03A3;
// A BMP character the table cannot lower alone: capital sigma, whose form
// depends on its neighbours, and characters that lower to several.
constexpr char32_t not_in_table = 0xFFFFFFFF;

struct LowerTable {
    std::vector<char32_t> bmp;
    // UTF-8 of the non-ASCII characters whose lower form holds ASCII (the
    // Kelvin sign lowers to "k"). For an ASCII query, only lines holding one
    // of these can match in a way that a byte scan does not see.
    std::vector<std::string> ascii_lowering;
};

LowerTable make_lower_table() {
    LowerTable table;
    table.bmp.resize(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) {
        const std::u32string lower = to_lower(std::u32string_view(&c, 1));
        table.bmp[c] = lower.size() == 1 && c != capital_sigma ? lower[0] : not_in_table;
        if (c >= 0x80 && std::any_of(lower.begin(), lower.end(), [](char32_t l) { return l < 0x80; })) {
            table.ascii_lowering.push_back(encode_utf8(std::u32string_view(&c, 1)));
        }
    }
    return table;
}

// Built once from the full mapping; above the BMP, characters go to
// append_lower directly (which is also why none of them may lower to ASCII).
const LowerTable& lower_table() {
    static const LowerTable table = make_lower_table();
    return table;
}

unsigned char fold_ascii(unsigned char b) {
    return static_cast<unsigned>(b - 'A') < 26 ? static_cast<unsigned char>(b | 0x20) : b;
}

bool holds_non_ascii(std::string_view s) {
    constexpr std::size_t block = 64;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0;
    for (; i + block <= s.size(); i += block) {
        unsigned char bits = 0;
        for (std::size_t j = 0; j < block; ++j) bits |= p[i + j];
        if (bits & 0x80) return true;
    }
    unsigned char bits = 0;
    for (; i < s.size(); ++i) bits |= p[i];
    return (bits & 0x80) != 0;
}

bool holds_ascii_lowering(std::string_view line) {
    const auto& specials = lower_table().ascii_lowering;
    return std::any_of(specials.begin(), specials.end(),
                       [&](const std::string& s) { return line.find(s) != npos; });
}

struct LowerScratch {
    std::u32string decoded;
    std::u32string lowered;
};

// Lowers the line into scratch.lowered as it decodes. The whole line is
// decoded only when a character needs append_lower, which looks at the
// neighbours of a capital sigma.
void lower_into(std::string_view bytes, LowerScratch& scratch) {
    const std::vector<char32_t>& table = lower_table().bmp;
    scratch.lowered.clear();
    bool decoded = false;
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++index) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            scratch.lowered.push_back(fold_ascii(b));
            ++pos;
            continue;
        }
        const char32_t c = decode_next(bytes, pos);
        const char32_t lower = c < 0x10000 ? table[c] : not_in_table;
        if (lower != not_in_table) {
            scratch.lowered.push_back(lower);
            continue;
        }
        if (!decoded) {
            scratch.decoded = decode_utf8(bytes);
            decoded = true;
        }
        append_lower(scratch.decoded, index, scratch.lowered);
    }
}

bool lowered_contains(std::string_view line, const Query& query, LowerScratch& scratch) {
    lower_into(line, scratch);
    return std::u32string_view(scratch.lowered).find(query.lowered) != npos;
}

// An ASCII needle found by three anchor bytes (first, middle, last) before
// the whole needle is compared. The anchor test is exact for those bytes: a
// letter is compared with its case bit set, anything else as it is.
struct AsciiNeedle {
    std::string_view text;
    std::size_t at[3];
    unsigned char want[3];
    unsigned char fold[3];
};

AsciiNeedle make_needle(std::string_view lowered) {
    AsciiNeedle needle{lowered, {0, lowered.size() / 2, lowered.size() - 1}, {}, {}};
    for (int k = 0; k < 3; ++k) {
        const auto b = static_cast<unsigned char>(lowered[needle.at[k]]);
        needle.want[k] = b;
        needle.fold[k] = b >= 'a' && b <= 'z' ? 0x20 : 0;
    }
    return needle;
}

bool folded_equal(const unsigned char* p, std::string_view lowered) {
    for (std::size_t j = 0; j < lowered.size(); ++j) {
        if (fold_ascii(p[j]) != static_cast<unsigned char>(lowered[j])) return false;
    }
    return true;
}

// First position at or after `from` where the bytes equal the needle with
// ASCII letters folded. Blocks of 64 candidates are tested for the anchors
// without early exit, so the compiler vectorises the common case of a block
// without any.
std::size_t find_folded(std::string_view hay, std::size_t from, const AsciiNeedle& needle) {
    const std::size_t k = needle.text.size();
    if (hay.size() < k || from > hay.size() - k) return npos;
    const std::size_t candidates_end = hay.size() - k + 1;
    const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
    const std::size_t a0 = needle.at[0], a1 = needle.at[1], a2 = needle.at[2];
    const unsigned char w0 = needle.want[0], w1 = needle.want[1], w2 = needle.want[2];
    const unsigned char f0 = needle.fold[0], f1 = needle.fold[1], f2 = needle.fold[2];
    const auto anchors_at = [&](std::size_t i) {
        return ((p[i + a0] | f0) == w0) & ((p[i + a1] | f1) == w1) & ((p[i + a2] | f2) == w2);
    };
    constexpr std::size_t block = 64;
    std::size_t i = from;
    for (; i + block <= candidates_end; i += block) {
        unsigned char any = 0;
        for (std::size_t j = 0; j < block; ++j) any |= anchors_at(i + j);
        if (!any) continue;
        for (std::size_t j = i; j < i + block; ++j) {
            if (anchors_at(j) && folded_equal(p + j, needle.text)) return j;
        }
    }
    for (; i < candidates_end; ++i) {
        if (anchors_at(i) && folded_equal(p + i, needle.text)) return i;
    }
    return npos;
}

// Calls on_hit(line, pos) with the first hit of the needle in each line, in
// order; the hit may run on past the line's end.
template <class OnHit>
void for_each_line_hit(std::string_view bytes, const LineIndex& index, const AsciiNeedle& needle,
                       OnHit on_hit) {
    const std::size_t count = line_count(index);
    std::size_t line = 0;
    for (std::size_t from = 0;;) {
        const std::size_t hit = find_folded(bytes, from, needle);
        if (hit == npos) return;
        line = line_of_byte(index, hit, line);
        on_hit(line, hit);
        if (line + 1 >= count) return;
        from = value_at(index.starts, line + 1);
    }
}

// Ascending, distinct lines holding one of the non-ASCII characters that
// lower to ASCII. Their bytes are all above 0x7F, so the folded scan finds
// them exactly.
std::vector<std::size_t> lines_lowering_to_ascii(std::string_view bytes, const LineIndex& index) {
    std::vector<std::size_t> lines;
    for (const std::string& special : lower_table().ascii_lowering) {
        for_each_line_hit(bytes, index, make_needle(special),
                          [&](std::size_t line, std::size_t) { lines.push_back(line); });
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// An ASCII query is found in the raw bytes: ASCII bytes decode to themselves
// and every other character to non-ASCII, so a folded byte hit inside a line
// is a match. The converse fails only for lines with a character that lowers
// to ASCII; those are lowered in full.
std::vector<std::size_t> ascii_matching_lines(std::string_view bytes, const LineIndex& index,
                                              const Query& query) {
    const AsciiNeedle needle = make_needle(query.lowered_utf8);
    std::vector<std::size_t> found;
    for_each_line_hit(bytes, index, needle, [&](std::size_t line, std::size_t hit) {
        // A hit may run into the "\r\n" or across the line end.
        const std::size_t text_end =
            value_at(index.starts, line) + line_bytes(bytes, index, line).size();
        if (hit + needle.text.size() <= text_end) found.push_back(line);
    });
    LowerScratch scratch;
    std::vector<std::size_t> more;
    for (const std::size_t l : lines_lowering_to_ascii(bytes, index)) {
        if (!std::binary_search(found.begin(), found.end(), l) &&
            lowered_contains(line_bytes(bytes, index, l), query, scratch)) {
            more.push_back(l);
        }
    }
    if (more.empty()) return found;
    std::vector<std::size_t> merged;
    merged.reserve(found.size() + more.size());
    std::merge(found.begin(), found.end(), more.begin(), more.end(), std::back_inserter(merged));
    return merged;
}

}  // namespace

Query make_query(std::u32string_view text) {
    Query query;
    query.lowered = to_lower(text);
    query.lowered_utf8 = encode_utf8(query.lowered);
    query.ascii = std::all_of(query.lowered.begin(), query.lowered.end(),
                              [](char32_t c) { return c < 0x80; });
    return query;
}

Query make_query(std::string_view text) { return make_query(decode_utf8(text)); }

std::u32string lowered_line(std::string_view line_bytes) {
    LowerScratch scratch;
    lower_into(line_bytes, scratch);
    return std::move(scratch.lowered);
}

bool line_contains(std::string_view line_bytes, const Query& query) {
    if (query.lowered.empty()) return true;
    if (query.ascii) {
        if (find_folded(line_bytes, 0, make_needle(query.lowered_utf8)) != npos) return true;
        if (!holds_ascii_lowering(line_bytes)) return false;
    } else if (!holds_non_ascii(line_bytes)) {
        // An ASCII line lowers to ASCII.
        return false;
    }
    LowerScratch scratch;
    return lowered_contains(line_bytes, query, scratch);
}

std::vector<std::size_t> matching_lines(std::string_view bytes, const LineIndex& index,
                                        const Query& query) {
    const std::size_t count = line_count(index);
    if (query.lowered.empty()) {
        std::vector<std::size_t> all(count);
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }
    if (query.ascii) return ascii_matching_lines(bytes, index, query);
    std::vector<std::size_t> found;
    LowerScratch scratch;
    for (std::size_t line = 0; line < count; ++line) {
        const std::string_view text = line_bytes(bytes, index, line);
        if (holds_non_ascii(text) && lowered_contains(text, query, scratch)) found.push_back(line);
    }
    return found;
}

std::vector<CharRange> highlight_ranges(std::u32string_view row, const Query& query) {
    std::vector<CharRange> ranges;
    const std::size_t length = query.lowered.size();
    if (length == 0) return ranges;
    std::u32string lowered;
    std::vector<std::size_t> owner;  // row character each lowered character comes from
    for (std::size_t i = 0; i < row.size(); ++i) {
        append_lower(row, i, lowered);
        owner.resize(lowered.size(), i);
    }
    for (std::size_t m = lowered.find(query.lowered); m != npos;
         m = lowered.find(query.lowered, m + length)) {
        std::size_t begin = owner[m];
        const std::size_t end = owner[m + length - 1] + 1;
        // Two occurrences can meet inside one character's lowered form.
        if (!ranges.empty()) begin = std::max(begin, ranges.back().end);
        if (begin < end) ranges.push_back({begin, end});
    }
    return ranges;
}

}  // namespace vurn
