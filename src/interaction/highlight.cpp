/*
 * Finds where a lowered query occurs in a row and gives the places as half-open ranges of the
 * row's own characters. The ranges come in order and never overlap, since each search goes on
 * behind the last occurrence: "aa" in "aaa" gives only 0 to 2.
 */
#include "interaction/highlight.hpp"

#include <algorithm>
#include <string>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr std::size_t npos = std::u32string_view::npos;

}  // namespace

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
        // Gives each character just appended the index i. If U+0130 before "x" lowers to two
        // characters, the owners are 0, 0, 1, and a match on "x" at 2 maps back to 1.
        owner.resize(lowered.size(), i);
    }
    for (std::size_t m = lowered.find(query.lowered); m != npos;
         m = lowered.find(query.lowered, m + length)) {
        std::size_t begin = owner[m];
        const std::size_t end = owner[m + length - 1] + 1;
        // Two occurrences can meet inside one character's lowered form.
        if (!ranges.empty()) begin = std::max(begin, ranges.back().end);
        // Nothing is left when the match lies wholly inside a character that is already marked.
        if (begin < end) ranges.push_back({begin, end});
    }
    return ranges;
}

}  // namespace vurn
