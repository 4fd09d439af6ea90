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
