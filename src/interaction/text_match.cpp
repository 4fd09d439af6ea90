#include "interaction/text_match.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <numeric>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;
constexpr char32_t replacement = 0xFFFD;
// A BMP character the table cannot lower alone: capital sigma, whose form
// depends on its neighbours, and characters that lower to several.
constexpr char32_t not_in_table = 0xFFFFFFFF;

struct LowerTable {
    std::vector<char32_t> bmp;
    // (x, c) for every BMP character c whose lower form may hold x, with
    // x != c, ordered by x: the characters a line must hold for x to appear
    // once it is lowered.
    std::vector<std::pair<char32_t, char32_t>> sources;
};

LowerTable make_lower_table() {
    LowerTable table;
    table.bmp.resize(0x10000);
    for (char32_t c = 0; c < 0x10000; ++c) {
        std::u32string lower = to_lower(std::u32string_view(&c, 1));
        table.bmp[c] = lower.size() == 1 && c != capital_sigma ? lower[0] : not_in_table;
        if (c == capital_sigma) lower = {small_sigma, final_sigma};
        for (const char32_t x : lower) {
            if (x != c) table.sources.emplace_back(x, c);
        }
    }
    std::sort(table.sources.begin(), table.sources.end());
    table.sources.erase(std::unique(table.sources.begin(), table.sources.end()),
                        table.sources.end());
    return table;
}

// Built once from the full mapping. Above the BMP, characters go to
// append_lower directly; they also lower only to characters above the BMP,
// so the sources of a BMP character are all in the BMP.
const LowerTable& lower_table() {
    static const LowerTable table = make_lower_table();
    return table;
}

// The characters whose lower form may hold x, which is in the BMP.
std::vector<char32_t> sources_of(char32_t x) {
    const LowerTable& table = lower_table();
    std::vector<char32_t> out;
    if (table.bmp[x] == x) out.push_back(x);
    const auto by_x = [](const auto& a, const auto& b) { return a.first < b.first; };
    const auto [first, last] = std::equal_range(table.sources.begin(), table.sources.end(),
                                                std::pair<char32_t, char32_t>{x, 0}, by_x);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

std::string utf8_of(char32_t c) { return encode_utf8(std::u32string_view(&c, 1)); }

std::u32string distinct_chars(std::u32string_view text) {
    std::u32string chars(text);
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return chars;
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

// Bytes to find with ASCII letters folded, located by three anchor bytes
// (first, middle, last) before the whole needle is compared. The anchor test
// is exact for those bytes: a letter is compared with its case bit set,
// anything else as it is. Bytes above 0x7F are never folded, so a needle of
// UTF-8 for non-ASCII characters is found exactly.
struct Needle {
    std::string text;  // lower-case, not empty
    std::size_t at[3];
    unsigned char want[3];
    unsigned char fold[3];
};

Needle make_needle(std::string_view lowered) {
    Needle needle{std::string(lowered), {0, lowered.size() / 2, lowered.size() - 1}, {}, {}};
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
std::size_t find_folded(std::string_view hay, std::size_t from, const Needle& needle) {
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

// Whether the line holds the bytes of one of the needles, which are UTF-8 of
// non-ASCII characters and so need no folding. Searched by their last byte,
// a continuation byte that varies far more than the lead bytes of a script.
bool holds_any(std::string_view line, const std::vector<Needle>& needles) {
    return std::any_of(needles.begin(), needles.end(), [&](const Needle& needle) {
        const std::string& piece = needle.text;
        for (std::size_t at = piece.size() - 1; at < line.size();) {
            const void* hit = std::memchr(line.data() + at, piece.back(), line.size() - at);
            if (!hit) return false;
            const auto end = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
            if (line.compare(end + 1 - piece.size(), piece.size(), piece) == 0) return true;
            at = end + 1;
        }
        return false;
    });
}

// Hits of the needles in 16 slices of 4 KiB spread over the text: a cheap
// guess at how many lines a list of needles picks.
std::size_t sampled_hits(std::string_view bytes, const std::vector<Needle>& needles) {
    constexpr std::size_t slices = 16;
    constexpr std::size_t slice = 4096;
    const std::size_t stride = std::max(bytes.size() / slices, slice);
    std::size_t hits = 0;
    for (std::size_t start = 0; start < bytes.size(); start += stride) {
        const std::string_view part = bytes.substr(start, slice);
        for (const Needle& n : needles) {
            for (std::size_t at = find_folded(part, 0, n); at != npos;
                 at = find_folded(part, at + 1, n)) {
                ++hits;
            }
        }
    }
    return hits;
}

// For an ASCII query, the non-ASCII characters that can lower to one of its
// characters (the Kelvin sign for "k"): only a line holding one of them can
// match without the query's bytes appearing in it.
std::vector<Needle> non_ascii_sources(const Query& query) {
    std::vector<Needle> needles;
    for (const char32_t x : distinct_chars(query.lowered)) {
        for (const char32_t c : sources_of(x)) {
            if (c >= 0x80) needles.push_back(make_needle(utf8_of(c)));
        }
    }
    return needles;
}

// For any other query, one list per non-ASCII query character of the
// characters that lower to it; a matching line holds one of each list.
// U+FFFD also stands for invalid bytes and characters above the BMP have no
// sources listed, so neither gives a list. The list that seems to pick the
// fewest lines comes first.
std::vector<std::vector<Needle>> required_sources(std::string_view bytes, const Query& query) {
    std::vector<std::pair<std::size_t, std::vector<Needle>>> lists;
    for (const char32_t c : distinct_chars(query.lowered)) {
        if (c < 0x80 || c >= 0x10000 || c == replacement) continue;
        std::vector<Needle> needles;
        for (const char32_t source : sources_of(c)) needles.push_back(make_needle(utf8_of(source)));
        lists.emplace_back(sampled_hits(bytes, needles), std::move(needles));
    }
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<Needle>> ordered;
    for (auto& list : lists) ordered.push_back(std::move(list.second));
    return ordered;
}

// A non-ASCII query as alternatives of bytes: for each lowered query
// character, the UTF-8 of every character that lowers to exactly it. A valid
// sequence always starts a character when decoded, ASCII bytes are always
// characters of their own, and UTF-8 is prefix-free, so the pattern occurs in
// a line's bytes exactly when the query occurs in the lowered line, as long as
// every character lowers alone to one character. The exceptions, capital
// sigma and U+0130, make the pattern `inexact` for a line that holds one of
// them, if the query holds something they lower to. A query with U+FFFD
// (which invalid bytes also give) or a character outside the BMP has no
// pattern.
struct BytePattern {
    bool usable = true;
    std::vector<std::vector<std::string>> steps;
    std::array<bool, 256> first_bytes{};
    std::vector<Needle> inexact;
};

bool is_scalar_in_bmp(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c < 0x10000); }

BytePattern make_pattern(const Query& query) {
    BytePattern pattern;
    std::u32string inexact;
    for (const char32_t x : query.lowered) {
        if (!is_scalar_in_bmp(x) || x == replacement) {
            pattern.usable = false;
            return pattern;
        }
        std::vector<std::string> alternatives;
        for (const char32_t c : sources_of(x)) {
            if (lower_table().bmp[c] == not_in_table) {
                inexact.push_back(c);
            } else {
                alternatives.push_back(utf8_of(c));
            }
        }
        pattern.steps.push_back(std::move(alternatives));
    }
    for (const std::string& a : pattern.steps.front()) {
        pattern.first_bytes[static_cast<unsigned char>(a.front())] = true;
    }
    for (const char32_t c : distinct_chars(inexact)) {
        pattern.inexact.push_back(make_needle(utf8_of(c)));
    }
    return pattern;
}

bool has_at(std::string_view s, std::size_t p, std::string_view piece) {
    if (s.size() - p < piece.size()) return false;
    for (std::size_t k = 0; k < piece.size(); ++k) {
        if (s[p + k] != piece[k]) return false;
    }
    return true;
}

bool pattern_at(std::string_view line, std::size_t p, const BytePattern& pattern) {
    for (const std::vector<std::string>& alternatives : pattern.steps) {
        const auto fit = std::find_if(alternatives.begin(), alternatives.end(),
                                      [&](const std::string& a) { return has_at(line, p, a); });
        if (fit == alternatives.end()) return false;
        p += fit->size();
    }
    return true;
}

bool holds_pattern(std::string_view line, const BytePattern& pattern) {
    for (std::size_t p = 0; p < line.size(); ++p) {
        if (pattern.first_bytes[static_cast<unsigned char>(line[p])] &&
            pattern_at(line, p, pattern)) {
            return true;
        }
    }
    return false;
}

struct LowerScratch {
    std::u32string decoded;
    std::u32string lowered;
    // Each capital sigma: its index in `decoded`, its place in `lowered`.
    std::vector<std::pair<std::size_t, std::size_t>> sigmas;
    std::u32string one;
};

// Lowers the line into scratch.lowered as it decodes. A capital sigma needs
// its neighbours on both sides, so it is lowered once the whole line is
// decoded; it lowers to exactly one character, which fills the place kept.
// Every other character lowers alone.
void lower_into(std::string_view bytes, LowerScratch& scratch) {
    const std::vector<char32_t>& table = lower_table().bmp;
    scratch.decoded.clear();
    scratch.lowered.clear();
    scratch.sigmas.clear();
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            scratch.decoded.push_back(b);
            scratch.lowered.push_back(fold_ascii(b));
            ++pos;
            continue;
        }
        const char32_t c = decode_next(bytes, pos);
        scratch.decoded.push_back(c);
        const char32_t lower = c < 0x10000 ? table[c] : not_in_table;
        if (lower != not_in_table) {
            scratch.lowered.push_back(lower);
        } else if (c == capital_sigma) {
            scratch.sigmas.emplace_back(scratch.decoded.size() - 1, scratch.lowered.size());
            scratch.lowered.push_back(c);
        } else {
            append_lower(std::u32string_view(&c, 1), 0, scratch.lowered);
        }
    }
    for (const auto& [index, place] : scratch.sigmas) {
        scratch.one.clear();
        append_lower(scratch.decoded, index, scratch.one);
        scratch.lowered[place] = scratch.one[0];
    }
}

bool lowered_contains(std::string_view line, const Query& query, LowerScratch& scratch) {
    lower_into(line, scratch);
    return std::u32string_view(scratch.lowered).find(query.lowered) != npos;
}

// Calls on_hit(line, pos) with the first hit of the needle in each line, in
// order; the hit may run on past the line's end.
template <class OnHit>
void for_each_line_hit(std::string_view bytes, const LineIndex& index, const Needle& needle,
                       OnHit on_hit) {
    const std::size_t count = index.line_count();
    LineSpan line;
    for (std::size_t from = 0;;) {
        const std::size_t hit = find_folded(bytes, from, needle);
        if (hit == npos) return;
        line = index.span_of_byte(bytes, hit, line);
        on_hit(line, hit);
        if (line.line + 1 >= count) return;
        from = line.next;
    }
}

// Ascending, distinct lines holding one of the needles, which are non-ASCII
// (so a hit never runs past a line's end).
std::vector<std::size_t> lines_holding_any(std::string_view bytes, const LineIndex& index,
                                           const std::vector<Needle>& needles) {
    std::vector<std::size_t> lines;
    std::vector<std::size_t> more;
    std::vector<std::size_t> merged;
    for (const Needle& needle : needles) {
        more.clear();
        for_each_line_hit(bytes, index, needle,
                          [&](const LineSpan& line, std::size_t) { more.push_back(line.line); });
        merged.clear();
        std::set_union(lines.begin(), lines.end(), more.begin(), more.end(),
                       std::back_inserter(merged));
        lines.swap(merged);
    }
    return lines;
}

// An ASCII query is found in the raw bytes: ASCII bytes decode to themselves
// and every other character to non-ASCII, so a folded byte hit inside a line
// is a match. The converse fails only for lines with a non-ASCII character
// that lowers to a query character; those are lowered in full.
std::vector<std::size_t> ascii_matching_lines(std::string_view bytes, const LineIndex& index,
                                              const Query& query) {
    const Needle needle = make_needle(query.lowered_utf8);
    std::vector<std::size_t> found;
    for_each_line_hit(bytes, index, needle, [&](const LineSpan& line, std::size_t hit) {
        // A hit may run into the "\r\n" or across the line end.
        if (hit + needle.text.size() <= line.end) found.push_back(line.line);
    });
    const std::vector<Needle> sources = non_ascii_sources(query);
    if (sources.empty() || !holds_non_ascii(bytes)) return found;
    LowerScratch scratch;
    std::vector<std::size_t> more;
    LineSpan at;
    for (const std::size_t line : lines_holding_any(bytes, index, sources)) {
        if (std::binary_search(found.begin(), found.end(), line)) continue;
        at = index.span(bytes, line, at);
        if (lowered_contains(text_of(bytes, at), query, scratch)) more.push_back(line);
    }
    if (more.empty()) return found;
    std::vector<std::size_t> merged;
    merged.reserve(found.size() + more.size());
    std::merge(found.begin(), found.end(), more.begin(), more.end(), std::back_inserter(merged));
    return merged;
}

// A non-ASCII query can only match lines that hold a source of each of its
// non-ASCII characters: a scan of the text for the first list picks the
// candidates and the other lists are checked per line. Without any list,
// every line with non-ASCII bytes is a candidate (an ASCII line lowers to
// ASCII). A candidate is matched against the byte pattern where that is
// exact, else lowered in full.
std::vector<std::size_t> other_matching_lines(std::string_view bytes, const LineIndex& index,
                                              const Query& query) {
    const std::vector<std::vector<Needle>> required = required_sources(bytes, query);
    std::vector<std::size_t> candidates;
    if (required.empty()) {
        LineSpan at;
        for (std::size_t line = 0; line < index.line_count(); ++line) {
            at = line == 0 ? index.span(bytes, 0) : index.next_span(bytes, at);
            if (holds_non_ascii(text_of(bytes, at))) candidates.push_back(line);
        }
    } else {
        candidates = lines_holding_any(bytes, index, required.front());
    }
    const auto others = required.empty() ? required.end() : required.begin() + 1;
    const BytePattern pattern = make_pattern(query);
    std::vector<std::size_t> found;
    LowerScratch scratch;
    LineSpan at;
    for (const std::size_t line : candidates) {
        at = index.span(bytes, line, at);
        const std::string_view text = text_of(bytes, at);
        const bool holds_all =
            std::all_of(others, required.end(),
                        [&](const std::vector<Needle>& list) { return holds_any(text, list); });
        if (!holds_all) continue;
        const bool matches = pattern.usable && !holds_any(text, pattern.inexact)
                                 ? holds_pattern(text, pattern)
                                 : lowered_contains(text, query, scratch);
        if (matches) found.push_back(line);
    }
    return found;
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
        if (!holds_any(line_bytes, non_ascii_sources(query))) return false;
    } else if (!holds_non_ascii(line_bytes)) {
        // An ASCII line lowers to ASCII.
        return false;
    }
    LowerScratch scratch;
    return lowered_contains(line_bytes, query, scratch);
}

std::vector<std::size_t> matching_lines(std::string_view bytes, const LineIndex& index,
                                        const Query& query) {
    // Only what the index has taken in is searched.
    bytes = bytes.substr(0, index.indexed_bytes());
    if (query.lowered.empty()) {
        std::vector<std::size_t> all(index.line_count());
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }
    return query.ascii ? ascii_matching_lines(bytes, index, query)
                       : other_matching_lines(bytes, index, query);
}

std::vector<CharRange> highlight_ranges(std::u32string_view row, const Query& query) {
    std::vector<CharRange> ranges;
    const std::size_t length = query.lowered.size();
    if (length == 0) return ranges;
    std::u32string lowered;
    if (std::all_of(row.begin(), row.end(), [](char32_t c) { return c < 0x80; })) {
        // ASCII lowers one to one: positions need no mapping back.
        lowered.resize(row.size());
        std::transform(row.begin(), row.end(), lowered.begin(),
                       [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        for (std::size_t m = lowered.find(query.lowered); m != npos;
             m = lowered.find(query.lowered, m + length)) {
            ranges.push_back({m, m + length});
        }
        return ranges;
    }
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
