// The line editor's operations. Every one keeps cursor <= chars.size().
#include "interaction/line_editor.hpp"

#include <algorithm>

#include "platform/unicode.hpp"

namespace vurn {

namespace {

// Reads the unit just after the cursor, so the caller must first know that cursor < chars.size();
// word_right tests that ahead of this call in both of its loops.
bool white_space_at(const LineEditor& editor) {
    return is_white_space(editor.chars[editor.cursor]);
}

// Start of the word before the cursor: back over white space, then back
// over the word. word_left moves there and delete_word_before removes up to it.
std::size_t word_start_before(const LineEditor& editor) {
    std::size_t pos = editor.cursor;
    // pos > 0 has to be tested first: pos is unsigned, and pos - 1 at 0 would wrap to a huge
    // index. With "ls -la  " and the cursor at 8, this loop stops at 6 and the next one at 3.
    while (pos > 0 && is_white_space(editor.chars[pos - 1])) {
        --pos;
    }
    while (pos > 0 && !is_white_space(editor.chars[pos - 1])) {
        --pos;
    }
    return pos;
}

constexpr char32_t k_replacement = U'\uFFFD';
constexpr char32_t k_last_char = 0x10FFFF;

// Raw-byte units start at 0x110000, one past k_last_char, so this single comparison catches them
// along with larger values.
char32_t typed_char(char32_t c) { return c > k_last_char ? k_replacement : c; }

}  // namespace

std::u32string editor_units(std::string_view bytes) {
    std::u32string units;
    units.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        // The loop has no step of its own: decode_valid must move pos forward whether or not it
        // yields a character, or the loop would not end.
        if (const std::optional<char32_t> c = decode_valid(bytes, pos)) {
            units.push_back(*c);
            continue;
        }
        for (const char byte : bytes.substr(start, pos - start))
            units.push_back(raw_byte_unit(static_cast<unsigned char>(byte)));
    }
    return units;
}

std::string editor_bytes(std::u32string_view units) {
    std::string bytes;
    bytes.reserve(units.size());
    for (const char32_t unit : units) {
        if (is_raw_byte(unit)) {
            // Undoes raw_byte_unit: 0x1100E9 - 0x110000 gives back the byte 0xE9.
            bytes.push_back(static_cast<char>(unit - k_raw_byte_base));
        } else {
            append_utf8(bytes, unit);
        }
    }
    return bytes;
}

char32_t shown_char(char32_t unit) { return is_raw_byte(unit) ? k_replacement : unit; }

std::string shown_utf8(std::u32string_view units) {
    std::string shown;
    shown.reserve(units.size());
    for (const char32_t unit : units) append_utf8(shown, shown_char(unit));
    return shown;
}

void set_text(LineEditor& editor, std::string_view bytes) {
    editor.chars = editor_units(bytes);
    // Counted in units after decoding, not in bytes: "\xC3\xA9" is two bytes but leaves the cursor
    // at 1.
    editor.cursor = editor.chars.size();
}

std::string text(const LineEditor& editor) { return editor_bytes(editor.chars); }

void insert_char(LineEditor& editor, char32_t c) {
    editor.chars.insert(editor.cursor, 1, typed_char(c));
    ++editor.cursor;
}

void insert_text(LineEditor& editor, std::u32string_view text) {
    // The view is read-only, so the replacement works on a copy. typed_char maps one unit to one
    // unit, which keeps typed.size() the right distance for the cursor.
    std::u32string typed(text);
    std::transform(typed.begin(), typed.end(), typed.begin(), typed_char);
    editor.chars.insert(editor.cursor, typed);
    editor.cursor += typed.size();
}

bool delete_before(LineEditor& editor) {
    if (editor.cursor == 0) {
        return false;
    }
    // Stepping back first makes the cursor the index of the character to erase.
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
    while (editor.cursor < editor.chars.size() && white_space_at(editor)) {
        ++editor.cursor;
    }
    while (editor.cursor < editor.chars.size() && !white_space_at(editor)) {
        ++editor.cursor;
    }
}

void delete_word_before(LineEditor& editor) {
    // Taken before the erase, because the length to remove is measured from the old cursor.
    const std::size_t start = word_start_before(editor);
    editor.chars.erase(start, editor.cursor - start);
    editor.cursor = start;
}

void delete_to_start(LineEditor& editor) {
    editor.chars.erase(0, editor.cursor);
    editor.cursor = 0;
}

void replace_range(LineEditor& editor, std::size_t start, std::size_t end, std::string_view bytes) {
    // Out-of-range positions are a caller's mistake; clamp rather than fail.
    end = std::min(end, editor.chars.size());
    // end is clamped first, so that start <= end holds afterwards and end - start cannot wrap.
    // With three units, the range [5, 9) becomes [3, 3), an insertion at the end.
    start = std::min(start, end);
    editor.chars.replace(start, end - start, editor_units(bytes));
    editor.cursor = std::min(editor.cursor, editor.chars.size());
}

}  // namespace vurn
