/*
 * Turns a lowered query into byte alternatives and searches raw lines for them, so that a line
 * need not be decoded and lowered. The caller builds the pattern once with make_pattern and must
 * look at `usable` first, since an unusable pattern matches no line. holds_pattern then scans a
 * line, while holds_any tells whether the line holds one of the `inexact` characters, for which
 * the pattern's answer does not settle the matter.
 */
#include "interaction/byte_pattern.hpp"

#include <algorithm>

#include "platform/unicode.hpp"
#include "platform/unicode_lower.hpp"

namespace vurn {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_scalar_in_bmp(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c < 0x10000); }

std::string utf8_of(char32_t c) { return encode_utf8(std::u32string_view(&c, 1)); }

// Needs p <= s.size(), or the subtraction wraps round. pattern_at keeps to this, because it moves
// p only past bytes that has_at has found.
bool has_at(std::string_view s, std::size_t p, std::string_view piece) {
    if (s.size() - p < piece.size()) return false;
    for (std::size_t k = 0; k < piece.size(); ++k) {
        if (s[p + k] != piece[k]) return false;
    }
    return true;
}

bool pattern_at(std::string_view line, std::size_t p, const BytePattern& pattern) {
    for (const std::vector<std::string>& alternatives : pattern.steps) {
        // The first alternative that fits is the only one that can, as no character's UTF-8 begins
        // another's, so there is no going back to try others.
        const auto fit = std::find_if(alternatives.begin(), alternatives.end(),
                                      [&](const std::string& a) { return has_at(line, p, a); });
        if (fit == alternatives.end()) return false;
        p += fit->size();
    }
    return true;
}

}  // namespace

std::vector<FoldedNeedle> needles_of(const std::vector<char32_t>& chars) {
    std::vector<FoldedNeedle> needles;
    needles.reserve(chars.size());
    for (const char32_t c : chars) needles.push_back(folded_needle(utf8_of(c)));
    return needles;
}

BytePattern make_pattern(std::u32string_view lowered_query) {
    BytePattern pattern;
    if (lowered_query.empty()) return pattern;
    std::vector<char32_t> inexact;
    for (const char32_t x : lowered_query) {
        if (!is_scalar_in_bmp(x) || x == replacement) return BytePattern{};
        std::vector<std::string> alternatives;
        for (const char32_t c : lower_sources(x)) {
            if (single_lower(c) == k_no_single_lower) {
                inexact.push_back(c);
            } else {
                alternatives.push_back(utf8_of(c));
            }
        }
        pattern.steps.push_back(std::move(alternatives));
    }
    // Only the first step can start a match, so its lead bytes let holds_pattern pass over most
    // positions with one table lookup.
    for (const std::string& a : pattern.steps.front()) {
        pattern.first_bytes[static_cast<unsigned char>(a.front())] = true;
    }
    // A query that repeats a character collects the same inexact sources again; sorting brings
    // them together for unique, which drops only neighbours.
    std::sort(inexact.begin(), inexact.end());
    inexact.erase(std::unique(inexact.begin(), inexact.end()), inexact.end());
    pattern.inexact = needles_of(inexact);
    pattern.usable = true;
    return pattern;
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

// The needles are UTF-8 of non-ASCII characters and so need no folding;
// each is searched by its last byte, a continuation byte that varies far
// more than the lead bytes of a script.
bool holds_any(std::string_view line, std::span<const FoldedNeedle> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](const FoldedNeedle& needle) {
        const std::string& piece = needle.text;
        // Starting at the needle's last byte keeps `end + 1 - piece.size()` from going below zero:
        // for a two-byte needle the search starts at 1, and a hit at 4 compares from 3. A line
        // shorter than the needle never enters the loop.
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

}  // namespace vurn
