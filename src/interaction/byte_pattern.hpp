// A lowered query as alternatives of raw bytes: for each of its characters,
// the UTF-8 of every character that lowers to exactly it. A valid sequence
// always starts a character when decoded, ASCII bytes are always characters
// of their own, and UTF-8 is prefix-free, so the pattern occurs in a line's
// bytes exactly when the query occurs in the lowered line, as long as every
// character of the line lowers alone to one character. The exceptions,
// capital sigma and characters such as U+0130 that lower to several, make
// the pattern `inexact` for a line that holds one of them, if the query
// holds something they lower to. A query with U+FFFD (which invalid bytes
// also give) or a character outside the BMP has no pattern.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_scan.hpp"

namespace vurn {

struct BytePattern {
    bool usable = false;
    std::vector<std::vector<std::string>> steps;
    std::array<bool, 256> first_bytes{};
    // The characters of a line that make the pattern inexact for it.
    std::vector<FoldedNeedle> inexact;
};

BytePattern make_pattern(std::u32string_view lowered_query);

// Whether the pattern occurs in the line's bytes.
bool holds_pattern(std::string_view line, const BytePattern& pattern);

// Whether the line holds the bytes of one of the needles.
bool holds_any(std::string_view line, std::span<const FoldedNeedle> needles);

// The UTF-8 of each character, as needles.
std::vector<FoldedNeedle> needles_of(const std::vector<char32_t>& chars);

}  // namespace vurn
