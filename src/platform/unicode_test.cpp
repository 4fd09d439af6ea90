/*
 * Checks the UTF-8 codec, the character properties, trimming, lower-casing and display width in
 * two ways. Tables of hand-picked inputs pin the edge cases, and sweeps over whole ranges of code
 * points compare results with ICU or with a written-out list. The helpers at the top convert
 * UTF-32 text through UTF-16 so that ICU can lower or encode it, which gives answers that do not
 * pass through the functions under test. The tests share no state and need no order; failures name
 * the input by its code point or its printed bytes, because many of these characters cannot be
 * read in a log.
 */
#include "platform/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vurn {
namespace {

// Lower-cases the whole text in one ICU call, with the root locale: the
// reference that character-by-character lowering must reproduce.
std::u32string icu_lower(std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // A scalar value takes at most two UTF-16 units, and the extra unit leaves room for the
    // terminator: 3 characters get 7 units. The extra unit also keeps the buffer from being empty
    // for an empty text.
    std::u16string utf16(text.size() * 2 + 1, u'\0');
    int32_t utf16_length = 0;
    u_strFromUTF32(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length,
                   reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()),
                   &status);
    // Lowering can lengthen a text, as U+0130 goes from one unit to two, so the output cannot be
    // sized like the input. Should three units for each one not be enough, ICU sets an overflow
    // error, which the check below reports.
    std::u16string lowered(utf16_length * 3 + 1, u'\0');
    const int32_t lowered_length =
        u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), utf16.data(),
                     utf16_length, "", &status);
    // Each UTF-16 unit gives at most one character, so this is enough before the cut to
    // result_length.
    std::u32string result(lowered_length + 1, U'\0');
    int32_t result_length = 0;
    u_strToUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()),
                 &result_length, lowered.data(), lowered_length, &status);
    // ICU calls do nothing once status holds a failure, so one check at the end covers all three.
    // It is an EXPECT because an ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    result.resize(result_length);
    return result;
}

// Pads to at least four hex digits, so 0x41 gives U+0041. Even a full 32-bit value needs only 10
// characters and the terminator.
std::string code_point(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// The reference for encode_utf8: the same text encoded by ICU by way of UTF-16. It expects scalar
// values only, since a surrogate or a value above U+10FFFF makes the first conversion fail.
std::string icu_utf8(std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string utf16(text.size() * 2 + 1, u'\0');
    int32_t utf16_length = 0;
    u_strFromUTF32(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length,
                   reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()),
                   &status);
    // Four bytes is the longest UTF-8 form of a scalar value.
    std::string utf8(text.size() * 4 + 1, '\0');
    int32_t utf8_length = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8_length, utf16.data(),
                utf16_length, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    utf8.resize(utf8_length);
    return utf8;
}

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// `valid` is given apart from `chars` because a U+FFFD in the result does not settle it: EF BF BD
// is well-formed and decodes to that very character.
struct DecodeCase {
    std::string bytes;
    std::u32string chars;
    bool valid;
};

TEST(UnicodeDecode, ReplacesEachMaximalSubpart) {
    // The number of U+FFFD shows where decoding gave up. E2 82 is a good start cut short, so both
    // bytes give one. After F0 the second byte must be at least 90, so in F0 80 80 the lead fails
    // alone and each 80 then fails as a stray: three. Literals are split where a following letter
    // would be read as part of the hex escape.
    const std::vector<DecodeCase> cases = {
        {"", U"", true},
        {"A", U"A", true},
        {"\xC3\xA9", U"\u00E9", true},
        {"\xE2\x82\xAC", U"\u20AC", true},
        {"\xF0\x9F\x98\x80", U"\U0001F600", true},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"\xEF\xBF\xBD", U"\uFFFD", true},
        {"\xE2\x82"
         "A",
         U"\uFFFDA", false},
        {"\xF0\x9F\x98", U"\uFFFD", false},
        {"\xF0\x80\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD", false},
        {"\xC0\xAF", U"\uFFFD\uFFFD", false},
        {"\xC1\xBF", U"\uFFFD\uFFFD", false},
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
        {"\xED\x9F\xBF", U"\uD7FF", true},
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"\xF5\xF6\xF7\xF8\xFE\xFF", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"\x80\xBF", U"\uFFFD\uFFFD", false},
        {"\xE1\x80\xE2", U"\uFFFD\uFFFD", false},
        {"\xC3"
         "\xC3\xA9",
         U"\uFFFD\u00E9", false},
        // The example of the Unicode standard for U+FFFD substitution.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::u32string stepped;
        for (std::size_t pos = 0; pos < c.bytes.size();) {
            const std::size_t before = pos;
            stepped.push_back(decode_next(c.bytes, pos));
            // Without progress the loop would never end, so this has to be an ASSERT, which leaves
            // the test.
            ASSERT_GT(pos, before);
            ASSERT_LE(pos, c.bytes.size());
        }
        EXPECT_EQ(stepped, c.chars);
        EXPECT_EQ(decode_utf8(c.bytes), c.chars);
        EXPECT_EQ(char_count(c.bytes), c.chars.size());
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

TEST(UnicodeDecode, AdvancesByTheSequenceLength) {
    const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82z";
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < bytes.size();) {
        decode_next(bytes, pos);
        ends.push_back(pos);
    }
    // The cut-off E2 82 ends at 12, just before the z, which must not be swallowed with it.
    EXPECT_EQ(ends, (std::vector<std::size_t>{1, 3, 6, 10, 12, 13}));
}

// Only a character that more bytes could still make well-formed waits;
// anything already ill-formed is for the check to reject now.
TEST(UnicodeTail, WaitsOnlyForACharacterMoreBytesCanComplete) {
    // For x E3 80 the search steps back over 80 to E3, and decoding from there runs out of bytes
    // at the end, so 2 bytes wait. For E0 80 decoding stops at the second byte, before the end, so
    // nothing waits.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {"a\xC3", 1},
        {"\xC3\xA9", 0},
        {"x\xE3\x80", 2},
        {"\xE3", 1},
        {"\xF0\x9F\x98", 3},
        {"\xF0\x9F\x98\x80", 0},
        {"\xFF", 0},
        {"\xC0", 0},                  // never a lead byte
        {"\xE0\x80", 0},              // overlong whatever follows
        {"\xED\xA0", 0},              // a surrogate
        {"\xF4\x90", 0},              // above U+10FFFF
        {"\x80\x80", 0},              // continuation bytes with no lead
        {"\xF0\x9F\x98\x80\x80", 0},  // one too many
    };
    for (const auto& [bytes, tail] : cases) {
        EXPECT_EQ(unfinished_utf8_tail(bytes), tail) << testing::PrintToString(bytes);
    }
    // Cut anywhere, valid text splits into a valid head and a tail that the
    // rest completes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE3\x80\x80z";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        // With a cut at 8 the piece ends in F0 9F, so the tail is 2: the head is the first 6
        // bytes, and the rest starts again at F0.
        const std::size_t tail = unfinished_utf8_tail(std::string_view(text).substr(0, cut));
        EXPECT_TRUE(is_valid_utf8(text.substr(0, cut - tail))) << cut;
        EXPECT_TRUE(is_valid_utf8(text.substr(cut - tail))) << cut;
    }
}

TEST(UnicodeEncode, AgreesWithIcuAndRoundTripsEveryScalarValue) {
    std::u32string all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (is_scalar_value(c)) {
            all.push_back(c);
        }
    }
    const std::string encoded = encode_utf8(all);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of over a million
    // characters.
    EXPECT_TRUE(encoded == icu_utf8(all));
    EXPECT_TRUE(is_valid_utf8(encoded));
    EXPECT_EQ(char_count(encoded), all.size());
    EXPECT_TRUE(decode_utf8(encoded) == all);
}

TEST(UnicodeEncode, ReplacesValuesThatAreNotScalar) {
    const std::u32string chars = {U'a', 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, U'b'};
    EXPECT_EQ(encode_utf8(chars),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
    std::string out = "x";
    // Appending must keep what `out` already holds.
    append_utf8(out, U'\u00E9');
    EXPECT_EQ(out, "x\xC3\xA9");
}

TEST(UnicodeWhiteSpace, IsExactlyTheWhiteSpaceProperty) {
    // The 25 characters are written out rather than asked of ICU, since is_white_space itself asks
    // ICU for everything above ASCII.
    const auto listed = [](char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        ASSERT_EQ(is_white_space(c), listed(c)) << code_point(c);
    }
    EXPECT_FALSE(is_white_space(0x110000));
}

TEST(UnicodeTrim, RemovesWhiteSpaceAtBothEndsOnly) {
    // Trimming from the end tries the last two bytes, then the last three, as one character. In a
    // C2 C2 A0 the pair C2 A0 goes, and the C2 left over is not white space, so it stays.
    // Ill-formed bytes are kept as they are, not replaced.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\t\r\n x \v\f", "x"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},                              // U+00A0, U+3000
        {"\xE3\x80\x80\xC2\xA0\xE3\x80\x80", ""},                    // only wide spaces
        {"x\xC2\x85", "x"},                                          // U+0085
        {"x\xE2\x80\xA8\xE2\x80\xA9", "x"},                          // U+2028, U+2029
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B stays
        {"a\xC2", "a\xC2"},
        {"a\xE3\x80", "a\xE3\x80"},  // truncated U+3000
        {"\x80\xA0", "\x80\xA0"},    // continuation bytes, not U+00A0
        {"a\xC2\xC2\xA0", "a\xC2"},
        {"a\xE3\xC2\xA0 ", "a\xE3"},
        {"\xC2\xA0\xFF\xC2\xA0", "\xFF"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(trim(text), expected) << testing::PrintToString(text);
    }
    const std::string text = " ab ";
    // The result is a view into the given text, one byte in, so it lives no longer than that text.
    EXPECT_EQ(trim(text).data(), text.data() + 1);
}

// The two flags are independent: U+216B, a Roman numeral, has both.
struct PropertyCase {
    char32_t c;
    bool alphabetic;
    bool number;
};

TEST(UnicodeProperties, ClassifiesAlphabeticAndNumeric) {
    const std::vector<PropertyCase> cases = {
        {U'a', true, false},      {U'Z', true, false},           {U'7', false, true},
        {U'_', false, false},     {U'|', false, false},          {U' ', false, false},
        {U'\u00E9', true, false}, {U'\u00BD', false, true},      {U'\u0663', false, true},
        {U'\u216B', true, true},  {U'\u4E00', true, false},      {U'\u0301', false, false},
        {U'\u00B2', false, true}, {U'\U0001F600', false, false}, {U'\u0345', true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << code_point(c.c);
        EXPECT_EQ(is_number(c.c), c.number) << code_point(c.c);
    }
}

TEST(UnicodeProperties, AsciiShortcutsAgreeWithIcu) {
    // Below 0x80 both functions answer from fixed ranges without ICU, so all 128 values are
    // compared with it here.
    for (char32_t c = 0; c < 0x80; ++c) {
        const auto uc = static_cast<UChar32>(c);
        const auto category = u_charType(uc);
        EXPECT_EQ(is_alphabetic(c), u_hasBinaryProperty(uc, UCHAR_ALPHABETIC) != 0)
            << code_point(c);
        EXPECT_EQ(is_number(c), category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
                                    category == U_OTHER_NUMBER)
            << code_point(c);
    }
}

TEST(UnicodeLower, MatchesWholeStringLoweringOnTrickyTexts) {
    const std::vector<std::u32string> cases = {
        U"",
        U"Hello WORLD 42!",
        U"\u039F\u0394\u039F\u03A3",  // ΟΔΟΣ
        U"\u03A3\u0391\u03A3",        // ΣΑΣ
        U"\u03A3",
        U"\u0391\u03A3",
        U"\u0391\u03A3.",
        U"\u0391\u03A3 \u0391\u03A3\u0391",
        U"\u0391\u03A3'\u0391",  // apostrophe is case-ignorable
        U"\u0391'\u03A3'",
        U"\u0391\u00AD\u03A3",  // soft hyphen between
        U"\u0391\u03A31",
        U"1\u03A3",
        U"\u0391\u03A3\u0345",  // the ypogegrammeni is cased
        U"\u038C\u03A3\u039F\u03A3 \u03A3\u039F\u03A6\u038C\u03A3",
        U"\u0130stanbul",  // İstanbul
        U"I\u0307",
        U"\u1E9E STRASSE",             // capital sharp s
        U"\u13A0\u13A1\u13F5 \uAB70",  // Cherokee, upper and lower
        U"\u01C4\u01C5\u01C6",         // DŽ Dž dž
        U"\u216B \uFF21\uFF22 \U00010400",
        U"mIxEd ASCII \u00C0\u00C9 and \u0410\u0411",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(to_lower(text), icu_lower(text)) << encode_utf8(text);
    }
}

// Every character as the neighbour of a capital sigma, on either side, once
// next to the end of the text and once between the sigma and a letter: this
// checks the one-character mapping and the final-sigma context for each kind
// of character there is. The space neither is cased nor is case-ignorable, so
// it keeps the contexts apart and they can be checked a block at a time.
TEST(UnicodeLower, MatchesWholeStringLoweringForEveryCharacter) {
    constexpr char32_t sigma = 0x03A3;
    constexpr char32_t block = 0x1000;
    // 0x110000 is a multiple of the block size, so the 272 blocks end exactly at U+10FFFF.
    for (char32_t first = 0; first <= 0x10FFFF; first += block) {
        std::u32string text;
        for (char32_t c = first; c < first + block; ++c) {
            if (is_scalar_value(c)) {
                // The second row puts c between a letter and the sigma, on each side. With c an
                // apostrophe, the sigma in AΣ'a finds the a behind it and is not final; with c the
                // digit 1 the look stops at the digit and the sigma is final.
                text += {c, sigma, U' ', U'A', sigma, c, U' '};
                text += {U'A', c, sigma, U' ', U'A', sigma, c, U'a', U' '};
            }
        }
        ASSERT_TRUE(to_lower(text) == icu_lower(text)) << "block " << code_point(first);
    }
}

TEST(UnicodeLower, LeavesValuesThatAreNotScalarUnchanged) {
    // Unlike encode_utf8, lowering does not turn these into U+FFFD. The expected text is written
    // by hand because ICU's conversion from UTF-32 rejects such values.
    const std::u32string chars = {0xD800, U'A', 0x110000};
    EXPECT_EQ(to_lower(chars), (std::u32string{0xD800, U'a', 0x110000}));
}

TEST(UnicodeLower, LowersUtf8Text) {
    // Pure ASCII is lowered in place; at the first other byte the whole text is decoded and
    // lowered afresh. So A FF B comes back with the bad byte as U+FFFD, and U+0130 grows from two
    // bytes to three.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"GREP Foo", "grep foo"},
        {"\xC3\x80"
         "B",
         "\xC3\xA0"
         "b"},
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ → σας
        {"\xC4\xB0", "i\xCC\x87"},                                 // İ → i̇
        {"A\xFF"
         "B",
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(to_lower_utf8(text), expected) << text;
    }
}

TEST(UnicodeWidth, CountsTerminalColumns) {
    // Near neighbours differ: the leading Hangul consonant U+1100 takes 2 columns while the vowel
    // U+1160 joins it and takes 0, and U+FF21 is fullwidth while U+FF61 is halfwidth. Values that
    // are not scalar count 1.
    const std::vector<std::pair<char32_t, int>> cases = {
        {U'a', 1},          {U'\t', 1},     {0x7F, 1},          {U'\u00E9', 1}, {U'\u00AD', 1},
        {U'\u0301', 0},     {U'\u20DD', 0}, {U'\u200B', 0},     {U'\u1160', 0}, {U'\u1100', 2},
        {U'\uAC00', 2},     {U'\u4E00', 2}, {U'\u3000', 2},     {U'\uFF21', 2}, {U'\uFF61', 1},
        {U'\U0001F600', 2}, {U'\u0410', 1}, {U'\U00020000', 2}, {0xD800, 1},    {0x110000, 1},
    };
    for (const auto& [c, width] : cases) {
        EXPECT_EQ(display_width(c), width) << code_point(c);
    }
}

}  // namespace
}  // namespace vurn
