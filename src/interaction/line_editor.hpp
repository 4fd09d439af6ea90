// The one-line text buffer behind the prompts: characters (Unicode scalar
// values) with a cursor between them, and the editing operations the key
// bindings call. Knows nothing of keys, modes or the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vurn {

// Invariant after every operation: cursor <= chars.size(). Positions count
// characters, never bytes or screen columns.
struct LineEditor {
    std::u32string chars;
    std::size_t cursor = 0;
};

// Replaces the text with the decoded UTF-8 text and puts the cursor at its end.
void set_text(LineEditor& editor, std::string_view utf8);
std::string text(const LineEditor& editor);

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

// Replaces the characters [start, end) with the decoded text. Requires
// start <= end <= chars.size(). The cursor is left for the caller to set,
// except that it is pulled back to the end of the text if it would lie beyond.
void replace_range(LineEditor& editor, std::size_t start, std::size_t end, std::string_view utf8);

}  // namespace vurn
