// For tests: editor states written as text with '^' where the cursor is, so
// "echo hel^lo" is "echo hello" with the cursor at 8. Written as bytes, a
// byte that is not UTF-8 stands for a raw byte of the editor.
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

inline LineEditor editor_at(std::string_view marked_bytes) {
    return editor_at(editor_units(marked_bytes));
}

inline std::u32string marked(const LineEditor& editor) {
    std::u32string out = editor.chars;
    out.insert(std::min(editor.cursor, out.size()), 1, U'^');
    if (editor.cursor > editor.chars.size()) out += U"<cursor out of range>";
    return out;
}

inline std::string marked_utf8(const LineEditor& editor) { return editor_bytes(marked(editor)); }

}  // namespace vurn
