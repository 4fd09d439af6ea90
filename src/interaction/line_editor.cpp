// The line editor's operations. Every one keeps cursor <= chars.size().
#include "interaction/line_editor.hpp"

#include <algorithm>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

// Reads chars[cursor] unchecked, so the cursor must lie before the end of the text; word_right
// tests that first in both its loops.
bool white_space_at(const LineEditor& editor) {
    return is_white_space(editor.chars[editor.cursor]);
}

// Start of the word before the cursor: back over white space, then back
// over the word. word_left moves there and delete_word_before removes up to it.
std::size_t word_start_before(const LineEditor& editor) {
    std::size_t pos = editor.cursor;
    while (pos > 0 && is_white_space(editor.chars[pos - 1])) {
        --pos;
    }
    // In "cat a|grep b" with the cursor at 11, the first loop steps back over the space to 10 and
    // this one over "a|grep" to 4. With only white space before the cursor, both end at 0.
    while (pos > 0 && !is_white_space(editor.chars[pos - 1])) {
        --pos;
    }
    return pos;
}

}  // namespace

void set_text(LineEditor& editor, std::string_view utf8) {
    editor.chars = decode_utf8(utf8);
    editor.cursor = editor.chars.size();
}

// Not always the bytes given to set_text: an invalid byte is decoded to U+FFFD and comes back as
// that character's three bytes.
std::string text(const LineEditor& editor) { return encode_utf8(editor.chars); }

void insert_char(LineEditor& editor, char32_t c) {
    editor.chars.insert(editor.cursor, 1, c);
    ++editor.cursor;
}

void insert_text(LineEditor& editor, std::u32string_view text) {
    editor.chars.insert(editor.cursor, text);
    editor.cursor += text.size();
}

bool delete_before(LineEditor& editor) {
    if (editor.cursor == 0) {
        return false;
    }
    // Stepping back first puts the cursor on the character to erase, and leaves it where it
    // belongs afterwards.
    --editor.cursor;
    editor.chars.erase(editor.cursor, 1);
    return true;
}

bool delete_at(LineEditor& editor) {
    if (editor.cursor >= editor.chars.size()) {
        return false;
    }
    editor.chars.erase(editor.cursor, 1);
    return true;
}

void move_left(LineEditor& editor) {
    if (editor.cursor > 0) {
        --editor.cursor;
    }
}

void move_right(LineEditor& editor) {
    if (editor.cursor < editor.chars.size()) {
        ++editor.cursor;
    }
}

void move_home(LineEditor& editor) { editor.cursor = 0; }

void move_end(LineEditor& editor) { editor.cursor = editor.chars.size(); }

void word_left(LineEditor& editor) { editor.cursor = word_start_before(editor); }

void word_right(LineEditor& editor) {
    // White space goes first, as in word_start_before, so the cursor stops after a word, not
    // before the next one: from 0 in "  ls -la" it goes to 4, then 8.
    while (editor.cursor < editor.chars.size() && white_space_at(editor)) {
        ++editor.cursor;
    }
    while (editor.cursor < editor.chars.size() && !white_space_at(editor)) {
        ++editor.cursor;
    }
}

void delete_word_before(LineEditor& editor) {
    // Taken before the erase, which changes the text it is worked out from. It is never beyond the
    // cursor, so the length below cannot wrap.
    const std::size_t start = word_start_before(editor);
    editor.chars.erase(start, editor.cursor - start);
    editor.cursor = start;
}

void delete_to_start(LineEditor& editor) {
    editor.chars.erase(0, editor.cursor);
    editor.cursor = 0;
}

void replace_range(LineEditor& editor, std::size_t start, std::size_t end, std::string_view utf8) {
    // Out-of-range positions are a caller's mistake; clamp rather than fail.
    end = std::min(end, editor.chars.size());
    // Bounded by the end already clamped, so end - start cannot wrap: 5 and 7 on three characters
    // become 3 and 3, an insertion at the end.
    start = std::min(start, end);
    editor.chars.replace(start, end - start, decode_utf8(utf8));
    editor.cursor = std::min(editor.cursor, editor.chars.size());
}

}  // namespace vurn
