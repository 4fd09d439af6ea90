// A decoded key press as the rest of the program sees it: the many byte
// forms terminals send for one key are folded into one of these.
#pragma once

#include <cstdint>
#include <string>

namespace vurn {

enum class KeyCode : std::uint8_t {
    Char,  // a character key; `ch` holds it, Shift already applied
    Backspace,
    Enter,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Tab,
    BackTab,
    Delete,
    Insert,
    F,  // function key; `ch` holds its number, 1 to 12
    Esc,
    Paste,  // a bracketed paste; `text` holds it
    Unknown,
};

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

// Modifier bits, as in the xterm parameter minus one.
enum : std::uint8_t { k_shift = 1, k_alt = 2, k_control = 4 };

struct KeyEvent {
    KeyEvent(KeyCode code_ = KeyCode::Unknown, char32_t ch_ = 0, std::uint8_t mods_ = 0,
             KeyKind kind_ = KeyKind::Press)
        : code(code_), ch(ch_), mods(mods_), kind(kind_) {}

    KeyCode code = KeyCode::Unknown;
    char32_t ch = 0;
    std::uint8_t mods = 0;
    KeyKind kind = KeyKind::Press;
    // The pasted text, with line breaks and tabs as spaces and no other
    // control characters.
    std::u32string text;

    bool operator==(const KeyEvent&) const = default;
};

}  // namespace vurn
