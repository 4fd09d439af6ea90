// UTF-8 decoding and the character properties, on ICU. Every function has an
// ASCII path that never reaches ICU, because these run over whole captured
// outputs; nothing here allocates per character.
#include "platform/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "platform/byte_scan.hpp"

namespace vurn {

namespace {

constexpr char32_t replacement = 0xFFFD;
// Returned by decode_checked for an ill-formed sequence, so that callers can
// tell it apart from a genuine U+FFFD in the text.
constexpr char32_t ill_formed = 0xFFFFFFFF;
constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_small_sigma = 0x03C2;

bool is_ascii(unsigned char b) { return b < 0x80; }

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Decodes one multi-byte sequence after the lead byte at `pos`, following
// the table of well-formed byte sequences: the second byte's range depends
// on the lead (this is what rejects overlong forms, surrogates and values
// above U+10FFFF at the earliest byte). On a failure `pos` ends after the
// maximal subpart, never less than one byte.
char32_t decode_checked(std::string_view bytes, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (is_ascii(lead)) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        ++pos;
        return ill_formed;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        if (i >= bytes.size()) {
            pos = i;
            return ill_formed;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < low || b > high) {
            pos = i;
            return ill_formed;
        }
        value = (value << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    pos = i;
    return value;
}

bool is_ascii_white_space(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool has_property(char32_t c, UProperty property) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), property) != 0;
}

// Whether the character starting at `start` is White_Space and ends exactly
// at `end`. White_Space characters are all two or three bytes long outside
// ASCII, and a lead byte is never a continuation byte, so a well-formed
// sequence there is also what decoding from the front would find.
bool white_space_ends_at(std::string_view text, std::size_t start, std::size_t end) {
    std::size_t pos = start;
    const char32_t c = decode_checked(text, pos);
    return pos == end && c != ill_formed && is_white_space(c);
}

// Final_Sigma looks through case-ignorable characters for a cased letter.
// A character that is both (U+0345) is skipped as case-ignorable, as ICU's
// whole-string lowering does, so that both give the same text.
bool cased_letter_in_direction(std::u32string_view text, std::size_t i, bool forward) {
    while (forward ? i + 1 < text.size() : i > 0) {
        i = forward ? i + 1 : i - 1;
        if (!has_property(text[i], UCHAR_CASE_IGNORABLE)) {
            return has_property(text[i], UCHAR_CASED);
        }
    }
    return false;
}

void append_full_lower(char32_t c, std::u32string& out) {
    UChar source[2];
    int32_t source_length = 0;
    U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(c));
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
    if (U_FAILURE(status)) {
        out.push_back(c);
        return;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 lower = 0;
        U16_NEXT_UNSAFE(lowered, i, lower);
        out.push_back(static_cast<char32_t>(lower));
    }
}

}  // namespace

char32_t decode_next(std::string_view bytes, std::size_t& pos) {
    const char32_t c = decode_checked(bytes, pos);
    return c == ill_formed ? replacement : c;
}

std::optional<char32_t> decode_valid(std::string_view bytes, std::size_t& pos) {
    const char32_t c = decode_checked(bytes, pos);
    if (c == ill_formed) return std::nullopt;
    return c;
}

std::u32string decode_utf8(std::string_view bytes) {
    // Never more characters than bytes: size for the worst case, write by
    // index and cut back once.
    std::u32string chars(bytes.size(), U'\0');
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++count) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (is_ascii(b)) {
            chars[count] = b;
            ++pos;
        } else {
            chars[count] = decode_next(bytes, pos);
        }
    }
    chars.resize(count);
    return chars;
}

void append_utf8(std::string& out, char32_t c) {
    if (!is_scalar_value(c)) {
        c = replacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (const char32_t c : chars) {
        append_utf8(out, c);
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        // Runs of ASCII are passed a block at a time.
        pos = find_non_ascii(bytes, pos, bytes.size());
        if (pos < bytes.size() && decode_checked(bytes, pos) == ill_formed) return false;
    }
    return true;
}

std::size_t unfinished_utf8_tail(std::string_view bytes) {
    const std::size_t size = bytes.size();
    // The last byte that is not a continuation byte is the only candidate.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const std::size_t start = size - back;
        const auto lead = static_cast<unsigned char>(bytes[start]);
        if (lead >= 0x80 && lead <= 0xBF) continue;
        if (lead < 0xC2 || lead > 0xF4) return 0;
        std::size_t pos = start;
        // Ill-formed only for the lack of bytes: decoding stopped at the end.
        return decode_checked(bytes, pos) == ill_formed && pos == size ? back : 0;
    }
    return 0;
}

std::size_t char_count(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++count) {
        if (is_ascii(static_cast<unsigned char>(bytes[pos]))) {
            ++pos;
        } else {
            decode_checked(bytes, pos);
        }
    }
    return count;
}

bool is_white_space(char32_t c) {
    if (c < 0x80) {
        return is_ascii_white_space(c);
    }
    return has_property(c, UCHAR_WHITE_SPACE);
}

std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!is_white_space(decode_next(text, next))) {
            break;
        }
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (is_ascii(last)) {
            if (!is_ascii_white_space(last)) {
                break;
            }
            --end;
        } else if (end - start >= 2 && white_space_ends_at(text, end - 2, end)) {
            end -= 2;
        } else if (end - start >= 3 && white_space_ends_at(text, end - 3, end)) {
            end -= 3;
        } else {
            break;
        }
    }
    return text.substr(start, end - start);
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return has_property(c, UCHAR_ALPHABETIC);
}

bool is_number(char32_t c) {
    if (c < 0x80) {
        return c >= '0' && c <= '9';
    }
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

bool is_case_ignorable(char32_t c) { return has_property(c, UCHAR_CASE_IGNORABLE); }

bool is_cased(char32_t c) { return has_property(c, UCHAR_CASED); }

void append_lower(std::u32string_view text, std::size_t i, std::u32string& out) {
    const char32_t c = text[i];
    if (c < 0x80) {
        out.push_back(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    } else if (c == capital_sigma) {
        const bool is_final =
            cased_letter_in_direction(text, i, false) && !cased_letter_in_direction(text, i, true);
        out.push_back(is_final ? final_small_sigma : small_sigma);
    } else if (!is_scalar_value(c) || !has_property(c, UCHAR_CHANGES_WHEN_LOWERCASED)) {
        out.push_back(c);
    } else {
        append_full_lower(c, out);
    }
}

std::u32string to_lower(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        append_lower(text, i, out);
    }
    return out;
}

std::string to_lower_utf8(std::string_view text) {
    std::string out(text);
    bool ascii = true;
    for (char& b : out) {
        if (!is_ascii(static_cast<unsigned char>(b))) {
            ascii = false;
            break;
        }
        if (b >= 'A' && b <= 'Z') {
            b = static_cast<char>(b + ('a' - 'A'));
        }
    }
    return ascii ? out : encode_utf8(to_lower(decode_utf8(text)));
}

int display_width(char32_t c) {
    if (c < 0x300) {
        // Controls, Latin and the spacing modifiers; U+00AD (soft hyphen)
        // is format but shown by terminals as a hyphen.
        return 1;
    }
    if (!is_scalar_value(c)) {
        return 1;
    }
    const auto uc = static_cast<UChar32>(c);
    const auto category = u_charType(uc);
    // Hangul medial vowels and final consonants join the syllable before them.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR || (c >= 0x1160 && c <= 0x11FF)) {
        return 0;
    }
    const auto width = u_getIntPropertyValue(uc, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

}  // namespace vurn
