// The one-line text buffer behind the prompts: characters (Unicode scalar
// values) with a cursor between them, and the editing operations the key
// bindings call. A byte of the text that is not valid UTF-8 is kept as a unit
// of its own and goes back out as the same byte. Knows nothing of keys,
// modes or the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vurn {

// Invariant after every operation: cursor <= chars.size(). Positions count
// units (characters and raw bytes), never bytes of UTF-8 or screen columns.
struct LineEditor {
    std::u32string chars;
    std::size_t cursor = 0;
};

// A raw byte is held as a value above the Unicode range, which no key and
// no paste can give: typing never makes one, and one never turns into a
// character.
inline constexpr char32_t k_raw_byte_base = 0x110000;
constexpr char32_t raw_byte_unit(unsigned char byte) { return k_raw_byte_base + byte; }
constexpr bool is_raw_byte(char32_t unit) {
    return unit >= k_raw_byte_base && unit <= k_raw_byte_base + 0xFF;
}

// Text into units: each character of valid UTF-8 as itself, each byte of
// an invalid or cut-off sequence as a raw byte, so that a real U+FFFD and a
// byte shown as U+FFFD stay apart.
std::u32string editor_units(std::string_view bytes);
// Units back into bytes: characters as UTF-8, raw bytes as themselves.
std::string editor_bytes(std::u32string_view units);
// Units as the screen shows them: raw bytes as U+FFFD, never as themselves.
std::string shown_utf8(std::u32string_view units);
char32_t shown_char(char32_t unit);

// Replaces the text with the units of `bytes` and puts the cursor at its end.
void set_text(LineEditor& editor, std::string_view bytes);
// The text as bytes: exactly what set_text got, with only the edits changed.
std::string text(const LineEditor& editor);

// A value that is no character (above U+10FFFF) is stored as U+FFFD, so
// that nothing typed can pass for a raw byte.
void insert_char(LineEditor& editor, char32_t c);
// Inserts all of `text` at the cursor in one go and puts the cursor after it.
void insert_text(LineEditor& editor, std::u32string_view text);
// Backspace and Delete; each reports whether a character was removed.
bool delete_before(LineEditor& editor);
bool delete_at(LineEditor& editor);

void move_left(LineEditor& editor);
void move_right(LineEditor& editor);
void move_home(LineEditor& editor);
void move_end(LineEditor& editor);

// Words are maximal runs of characters that are not White_Space; a bar, a
// semicolon or a slash is part of a word.
// To the start of the word before the cursor.
void word_left(LineEditor& editor);
// To just after the end of the word after the cursor.
void word_right(LineEditor& editor);
// Removes what word_left would move over.
void delete_word_before(LineEditor& editor);
// Removes everything before the cursor; the cursor goes to 0.
void delete_to_start(LineEditor& editor);

// Replaces the units [start, end) with the units of `bytes`. Requires
// start <= end <= chars.size(). The cursor is left for the caller to set,
// except that it is pulled back to the end of the text if it would lie beyond.
void replace_range(LineEditor& editor, std::size_t start, std::size_t end, std::string_view bytes);

}  // namespace vurn
