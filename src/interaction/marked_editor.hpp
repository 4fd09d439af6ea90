// For tests: editor states written as text with '^' where the cursor is, so
// "echo hel^lo" is "echo hello" with the cursor at 8.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "interaction/line_editor.hpp"
#include "platform/unicode.hpp"

namespace vurn {

inline LineEditor editor_at(std::u32string_view marked) {
    LineEditor editor;
    for (const char32_t c : marked) {
        if (c == U'^') {
            editor.cursor = editor.chars.size();
        } else {
            editor.chars.push_back(c);
        }
    }
    return editor;
}

inline LineEditor editor_at(std::string_view marked_utf8) { return editor_at(decode_utf8(marked_utf8)); }

inline std::u32string marked(const LineEditor& editor) {
    std::u32string out = editor.chars;
    out.insert(std::min(editor.cursor, out.size()), 1, U'^');
    if (editor.cursor > editor.chars.size()) out += U"<cursor out of range>";
    return out;
}

inline std::string marked_utf8(const LineEditor& editor) { return encode_utf8(marked(editor)); }

}  // namespace vurn
