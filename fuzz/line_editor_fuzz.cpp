// Drives a LineEditor with random operations decoded from the fuzzer's bytes
// and checks after each one that the cursor stays in range, that every unit
// shows as one character, that bytes given to the editor come back as they
// were, and that each operation did what it says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interaction/line_editor.hpp"
#include "platform/unicode.hpp"

namespace {

using vurn::LineEditor;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    // Past the end this gives 0 without moving on, so an operation cut short by the input still
    // runs, with zeros for its remaining lengths and choices.
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string_view bytes(std::size_t n) {
        // Cuts n to what is left: size 10, pos 7 and n 5 give 3 bytes. The inner min keeps the
        // unsigned subtraction from wrapping.
        n = std::min(n, size - std::min(pos, size));
        const std::string_view out(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return out;
    }
};

void check(bool condition) {
    if (!condition) {
        // libFuzzer records the abort as a crash with its input; unlike assert, it also works in a
        // build with NDEBUG.
        std::abort();
    }
}

// Mostly characters the word rules care about; sometimes any 32-bit value,
// which insert_char must store unchanged up to U+10FFFF and as U+FFFD
// beyond, where it would pass for a raw byte.
char32_t pick_char(Input& in) {
    static constexpr char32_t alphabet[] = {U'a',   U' ',   U'|',   U'\t',   0x00A0, 0x3000,
                                            0x200B, 0x00E9, 0x0301, 0x1F600, 0xFFFD};
    const std::uint8_t choice = in.byte();
    // Small values index the alphabet, so 5 gives U+3000; from there up to 0xEF the byte is the
    // character itself, so 0x41 gives 'A'. The sixteen values from 0xF0 on take four more bytes.
    if (choice < sizeof alphabet / sizeof alphabet[0]) {
        return alphabet[choice];
    }
    if (choice < 0xF0) {
        return choice;
    }
    char32_t c = 0;
    for (int i = 0; i < 4; ++i) {
        // The first byte ends up highest: 00 01 F6 00 gives U+1F600.
        c = (c << 8) | in.byte();
    }
    return c;
}

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

char32_t stored(char32_t c) { return c > 0x10FFFF ? 0xFFFD : c; }

void check_invariants(const LineEditor& editor) {
    check(editor.cursor <= editor.chars.size());
    // What the screen gets: one valid character per unit, raw bytes and
    // surrogates as U+FFFD.
    std::u32string expected = editor.chars;
    for (char32_t& c : expected) {
        if (!is_scalar_value(c)) {
            c = 0xFFFD;
        }
    }
    const std::string shown = vurn::shown_utf8(editor.chars);
    check(vurn::is_valid_utf8(shown));
    check(vurn::decode_utf8(shown) == expected);
    // The text holds one byte per raw byte, the unit's UTF-8 for the rest.
    std::size_t raw = 0;
    for (const char32_t c : editor.chars) {
        check(c <= 0x10FFFF || vurn::is_raw_byte(c));
        if (vurn::is_raw_byte(c)) ++raw;
    }
    check(vurn::text(editor).size() == vurn::shown_utf8(editor.chars).size() - 2 * raw);
}

void apply(LineEditor& editor, Input& in) {
    const LineEditor before = editor;
    const int operation = in.byte() % 14;
    switch (operation) {
        case 0: {
            const std::string_view bytes = in.bytes(in.byte() % 32);
            vurn::set_text(editor, bytes);
            check(vurn::text(editor) == bytes);
            // Valid UTF-8 gives its characters, one unit each.
            if (vurn::is_valid_utf8(bytes)) check(editor.chars == vurn::decode_utf8(bytes));
            check(editor.cursor == editor.chars.size());
            break;
        }
        case 1: {
            const char32_t c = pick_char(in);
            vurn::insert_char(editor, c);
            check(editor.cursor == before.cursor + 1 && editor.chars[before.cursor] == stored(c));
            check(editor.chars.size() == before.chars.size() + 1);
            break;
        }
        case 2:
            check(vurn::delete_before(editor) == (before.cursor > 0));
            check(editor.chars.size() + (before.cursor > 0 ? 1 : 0) == before.chars.size());
            break;
        case 3:
            check(vurn::delete_at(editor) == (before.cursor < before.chars.size()));
            check(editor.cursor == before.cursor);
            break;
        case 4:
            vurn::move_left(editor);
            break;
        case 5:
            vurn::move_right(editor);
            break;
        case 6:
            vurn::move_home(editor);
            check(editor.cursor == 0);
            break;
        case 7:
            vurn::move_end(editor);
            check(editor.cursor == editor.chars.size());
            break;
        case 8:
            vurn::word_left(editor);
            check(editor.cursor <= before.cursor);
            break;
        case 9:
            vurn::word_right(editor);
            check(editor.cursor >= before.cursor);
            break;
        case 10: {
            // Removes exactly what word_left moves over.
            LineEditor moved = before;
            vurn::word_left(moved);
            vurn::delete_word_before(editor);
            std::u32string expected = before.chars;
            expected.erase(moved.cursor, before.cursor - moved.cursor);
            check(editor.chars == expected && editor.cursor == moved.cursor);
            break;
        }
        case 11:
            vurn::delete_to_start(editor);
            check(editor.cursor == 0);
            check(editor.chars == before.chars.substr(before.cursor));
            break;
        case 12: {
            const std::size_t size = editor.chars.size();
            const std::size_t end = in.byte() % (size + 1);
            const std::size_t start = in.byte() % (end + 1);
            const std::string_view bytes = in.bytes(in.byte() % 16);
            vurn::replace_range(editor, start, end, bytes);
            std::u32string expected = before.chars;
            expected.replace(start, end - start, vurn::editor_units(bytes));
            check(editor.chars == expected);
            // The bytes go in as they are, and nothing around them changes.
            const std::u32string_view old_chars = before.chars;
            check(vurn::text(editor) == vurn::editor_bytes(old_chars.substr(0, start)) +
                                            std::string(bytes) +
                                            vurn::editor_bytes(old_chars.substr(end)));
            check(editor.cursor == std::min(before.cursor, expected.size()));
            break;
        }
        default: {
            // The text read back into an editor gives the same bytes.
            LineEditor again;
            vurn::set_text(again, vurn::text(editor));
            check(vurn::text(again) == vurn::text(editor));
            break;
        }
    }
    if (operation >= 4 && operation <= 9) {
        check(editor.chars == before.chars);  // cursor movement only
    }
    check_invariants(editor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    LineEditor editor;
    while (!in.done()) {
        // Each call reads at least the operation byte, so the loop ends. The editor is carried
        // over, so later operations start from the state earlier ones left.
        apply(editor, in);
    }
    return 0;
}
