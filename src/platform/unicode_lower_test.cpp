#include "platform/unicode_lower.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/unicode.hpp"

namespace vurn {
namespace {

TEST(UnicodeLower, LowersEveryBmpCharacterAsTheFullMapping) {
    std::u32string all;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF) all.push_back(c);
    }
    const std::string bytes = encode_utf8(all);
    EXPECT_EQ(lowered_line(bytes), to_lower(all));
}

// The search relies on this: only BMP characters are looked at as the
// sources of a BMP character in the lowered text.
TEST(UnicodeLower, NoCharacterAboveTheBmpLowersIntoIt) {
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        for (const char32_t l : to_lower(std::u32string_view(&c, 1))) {
            ASSERT_GE(l, 0x10000u) << std::hex << static_cast<unsigned>(c);
        }
    }
}

TEST(UnicodeLower, SingleLowerAndItsSources) {
    EXPECT_EQ(single_lower('A'), U'a');
    EXPECT_EQ(single_lower('a'), U'a');
    EXPECT_EQ(single_lower(U'Ä'), U'ä');
    // Depends on its neighbours, or lowers to two characters.
    EXPECT_EQ(single_lower(U'Σ'), k_no_single_lower);
    EXPECT_EQ(single_lower(U'İ'), k_no_single_lower);
    const struct {
        char32_t x;
        std::vector<char32_t> sources;
    } cases[] = {
        {U'k', {U'k', U'K', U'\u212A'}},
        {U'i', {U'i', U'I', U'İ'}},
        {U'\u0307', {U'\u0307', U'İ'}},
        {U'σ', {U'σ', U'Σ'}},
        {U'ς', {U'ς', U'Σ'}},
        {U'ß', {U'ß', U'ẞ'}},
        {U'1', {U'1'}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> sources = lower_sources(c.x);
        std::sort(sources.begin(), sources.end());
        std::vector<char32_t> expected = c.sources;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sources, expected) << static_cast<unsigned>(c.x);
        // The character itself, when it lowers to itself, comes first.
        EXPECT_EQ(lower_sources(c.x).front(), c.x);
    }
}

}  // namespace
}  // namespace vurn

namespace vurn {
namespace {

std::u32string lowered_in_pieces(std::string_view text, std::size_t most) {
    LowerPieces state;
    std::u32string out;
    std::size_t calls = 0;
    while (!lower_some(text, state, most, out)) {
        if (++calls > text.size() + 10) {
            ADD_FAILURE() << "lowering in pieces of " << most << " never ends";
            break;
        }
    }
    return out;
}

// Lowered a few bytes at a time, a text lowers as it does whole, whichever
// piece a capital sigma and the characters that decide its form fall in:
// case-ignorable ones (an apostrophe, a combining mark, U+0345, which is
// also cased) between it and a letter, a letter above the BMP, invalid
// bytes, characters that lower to several.
TEST(UnicodeLower, LoweringInPiecesGivesWhatLoweringWholeGives) {
    const char* const texts[] = {
        "ΟΔΟΣ",
        "ΟΔΟΣ ΟΔΟΣ.",
        "ΟΔΟΣ'''''''''''''''''''''''''''''a",
        "ΟΔΟΣ'''''''''''''''''''''''''''''",
        "ΟΔΟΣ\u0301\u0301\u0301\u0301 x",
        "Α\u0345Σ\u0345\u0345Β",
        "''''Σ''''",
        "Σ",
        "ΑΣ\U00010428",
        "\U00010400Σ\xff",
        "İSTANBUL \xe2\x84 K\u212A ẞ ǅ Σ",
        "plain ASCII Text",
        "",
    };
    for (const char* text : texts) {
        const std::string_view t(text);
        for (std::size_t most : {1, 2, 3, 5, 8, 64, 1000}) {
            SCOPED_TRACE(testing::PrintToString(t) + " in pieces of " + std::to_string(most));
            EXPECT_EQ(lowered_in_pieces(t, most), lowered_line(t));
        }
    }
}

// A piece looks at about as many bytes as it is given, also while a capital
// sigma waits for what follows it.
TEST(UnicodeLower, APieceLowersAboutAsMuchAsItIsGiven) {
    const std::string text = "ΑΣ" + std::string(10'000, '\'') + "b";
    LowerPieces state;
    std::u32string out;
    std::size_t calls = 1;
    while (!lower_some(text, state, 100, out)) {
        EXPECT_LE(out.size(), 2 + 100 * calls);
        ++calls;
    }
    EXPECT_GE(calls, 50u);
    EXPECT_EQ(out, lowered_line(text));
}

}  // namespace
}  // namespace vurn
