// Lower-casing for the search, fast enough for whole captured outputs: a
// table of the full lower-case mapping of every BMP character, taken once
// from to_lower, and its inverse (which characters lower to a form that
// holds a given one). Lines are lowered straight from their bytes through
// the table, with the final-sigma rule, as to_lower would lower them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vurn {

// What single_lower gives for a character whose lower form is not one
// character found alone: capital sigma, whose form depends on its
// neighbours, and the characters that lower to several.
inline constexpr char32_t k_no_single_lower = 0xFFFFFFFF;

// The lower form of a BMP character (below U+10000), or k_no_single_lower.
char32_t single_lower(char32_t c);

// The characters whose lower form may hold x, a BMP character: x itself
// when it lowers to itself, then the others. No character above the BMP
// lowers into the BMP, so they are all BMP characters.
std::vector<char32_t> lower_sources(char32_t x);

// Room reused from line to line by lower_into.
struct LowerScratch {
    std::u32string decoded;
    std::u32string lowered;
    // Each capital sigma: its index in `decoded`, its place in `lowered`.
    std::vector<std::pair<std::size_t, std::size_t>> sigmas;
    std::u32string one;
};

// Decodes the bytes (U+FFFD for invalid sequences) and lowers them into
// scratch.lowered: the same as to_lower(decode_utf8(bytes)).
void lower_into(std::string_view bytes, LowerScratch& scratch);
std::u32string lowered_line(std::string_view bytes);

// Lowering a long text a piece at a time, with the same result as
// lower_into over the whole of it, so that no room the size of the text is
// needed. What a capital sigma lowers to depends on the characters around
// it: the state carries whether the text before `pos` ends in a cased letter
// (case-ignorable characters aside), and a sigma waits at `pos` until the
// look for a cased letter after it, which has got to `looked`, ends.
struct LowerPieces {
    std::size_t pos = 0;  // the next byte to lower, a character's start
    bool cased_before = false;
    std::size_t looked = 0;
};

// Lowers the characters of `text` that start from state.pos on, looking at
// about `most` more bytes (at least one character), and appends their
// lower forms to `out`. Returns whether the whole text is lowered.
bool lower_some(std::string_view text, LowerPieces& state, std::size_t most, std::u32string& out);

}  // namespace vurn
