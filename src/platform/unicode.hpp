// The one place where text is cut into characters and classified: UTF-8
// decoding with U+FFFD, the White_Space property, Alphabetic and numeric
// tests, full lower-casing and display width. Every other module calls these;
// none of them decodes UTF-8 on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vurn {

// Decodes the character that starts at byte `pos` of `bytes` and advances
// `pos` past it. Each invalid or truncated sequence (the maximal subpart, as
// Unicode recommends) yields one U+FFFD. `pos` must be below bytes.size().
char32_t decode_next(std::string_view bytes, std::size_t& pos);

// As decode_next, but an invalid or truncated sequence yields nothing, so
// that a caller can keep its bytes apart from a real U+FFFD.
std::optional<char32_t> decode_valid(std::string_view bytes, std::size_t& pos);

// Lossy decoding of a whole byte string into scalar values.
std::u32string decode_utf8(std::string_view bytes);

// Re-encodes scalar values; surrogates and values above U+10FFFF become U+FFFD.
std::string encode_utf8(std::u32string_view chars);
void append_utf8(std::string& out, char32_t c);

// Whether the bytes are well-formed UTF-8 (no replacement would be needed).
bool is_valid_utf8(std::string_view bytes);

// For text that comes in pieces: how many bytes at the end (0 to 3) begin a
// character that more bytes could still complete. The bytes before them
// can be checked or decoded now; these wait for the next piece.
std::size_t unfinished_utf8_tail(std::string_view bytes);

// Number of scalar values after lossy decoding.
std::size_t char_count(std::string_view bytes);

// Unicode White_Space property.
bool is_white_space(char32_t c);
// Removes White_Space characters from both ends of a UTF-8 text.
std::string_view trim(std::string_view text);

// Unicode Alphabetic property.
bool is_alphabetic(char32_t c);
// General category Nd, Nl or No.
bool is_number(char32_t c);
// The Case_Ignorable and Cased properties, which the final-sigma rule reads.
bool is_case_ignorable(char32_t c);
bool is_cased(char32_t c);

// Full lower-case mapping of the default case conversion, final-sigma rule
// included; one character may become several. Input is decoded lossily.
std::u32string to_lower(std::u32string_view text);
// Appends the full lower-case form of text[i], looking at its neighbours for
// the final-sigma rule. to_lower is this, character by character, so callers
// that must map positions back (highlighting) get the same result.
void append_lower(std::u32string_view text, std::size_t i, std::u32string& out);
std::string to_lower_utf8(std::string_view text);

// Columns the character takes in a terminal: 0 for combining marks and
// other zero-width characters, 2 for East Asian wide and fullwidth ones,
// 1 otherwise. Control characters count 1 (they are drawn as "?").
int display_width(char32_t c);

}  // namespace vurn
