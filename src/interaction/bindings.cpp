/*
 * Keeps the keys of each mode as constant tables and answers from them both which row a key event
 * selects and what text the help line shows. find_binding searches the every-mode table, then the
 * mode's own, and takes the first row key_matches accepts, so row order is behaviour: a narrow row
 * must stand above a broader one that also takes its key. help_line joins labels out of the same
 * tables, so moving a labelled row also moves its help text. The rows are static, so the pointers
 * and spans handed out stay valid, and is_every_mode_binding can know a row by its address.
 */
#include "interaction/bindings.hpp"

#include <array>
#include <string>

namespace vurn {

namespace {

using enum Action;

constexpr KeyMatch key(KeyCode code, ModRule mods = ModRule::Any) { return {code, 0, mods}; }
constexpr KeyMatch chr(char32_t ch, ModRule mods = ModRule::Any) { return {KeyCode::Char, ch, mods}; }
// Character 0 is the wildcard in key_matches, so with ModRule::Any this row takes whatever
// character reaches it. In k_edit it has to come last: above the ^W row it would type the w
// instead of deleting a word.
constexpr KeyMatch any_char(ModRule mods = ModRule::Any) { return {KeyCode::Char, 0, mods}; }
constexpr ModRule k_exactly_control = ModRule::ExactlyControl;

// Searched before the mode's table, so a row for Ctrl+C in a mode table would never be reached.
// WithControl also accepts Control held together with other modifiers.
constexpr Binding k_every_mode[] = {
    {chr('c', ModRule::WithControl), Interrupt},
};

// Character keys act the same whatever modifiers are held; only Left and
// Right look at Control.
constexpr Binding k_nav[] = {
    {key(KeyCode::Left, ModRule::WithoutControl), SelectPrevious, "←/→ steps", "←/→ steps"},
    {key(KeyCode::Right, ModRule::WithoutControl), SelectNext},
    {key(KeyCode::Left, ModRule::WithControl), MoveLeft, "^←/→ move step", "^←/→ shift"},
    {key(KeyCode::Right, ModRule::WithControl), MoveRight},
    {chr('e'), BeginEdit, "e/Enter edit", "e edit"},
    {key(KeyCode::Enter), BeginEdit},
    {chr('a'), InsertAfter, "a/| add", "a add"},
    {chr('|'), InsertAfter},
    {chr('i'), InsertBefore},
    {chr('d'), DeleteStep, "d delete", "d del"},
    {chr('-'), ToggleStep, "- toggle", "- toggle"},
    {chr('p'), TogglePin, "p pin", "p pin"},
    {chr('r'), Recompute, "r/R recompute", "r/R run"},
    {chr('R'), RecomputeAll},
    {chr('u'), ToggleWrap, "u wrap", "u wrap"},
    {chr('/'), BeginSearch, "/ search", "/,n,N search,next,prev"},
    {chr('n'), NextMatch, "n/N next/prev match"},
    {chr('N'), PreviousMatch},
    {chr('h'), ScrollLeft, "h/l h_scroll", "←→↑↓/hljk scroll"},
    {chr('l'), ScrollRight},
    {chr('j'), ScrollDown, "j/k v_scroll"},
    {chr('k'), ScrollUp},
    {key(KeyCode::Down), ScrollDown},
    {key(KeyCode::Up), ScrollUp},
    {key(KeyCode::PageDown), PageDown},
    {key(KeyCode::PageUp), PageUp},
    {key(KeyCode::Home), Top},
    {chr('g'), Top},
    {chr('G'), Bottom},
    {chr('o'), SwitchStream, "o stream", "o stream"},
    {chr('s'), SaveStdout, "s/S save", "s/S save"},
    {chr('S'), SaveStderr},
    {chr('x'), Export, "x export", "x export"},
    {chr('b'), Shell, "b shell", "b shell"},
    {chr('q'), Quit, "q quit", "q quit"},
    // A paste is text for a prompt, never a list of commands.
    {key(KeyCode::Paste), Ignore},
};

// Every character key is typed, Control or not, except the four editing
// ones with exactly Control.
constexpr Binding k_edit[] = {
    {key(KeyCode::Enter), Accept, "Enter run"},
    {key(KeyCode::Esc), Cancel, "ESC cancel"},
    {key(KeyCode::Tab), Complete, "Tab completion"},
    {chr('w', k_exactly_control), DeleteWord, "^W del word"},
    {chr('u', k_exactly_control), DeleteToStart, "^U clear line"},
    {key(KeyCode::Left, k_exactly_control), WordLeft},
    {key(KeyCode::Right, k_exactly_control), WordRight},
    {key(KeyCode::Left), CursorLeft, "←/→ cursor"},
    {key(KeyCode::Right), CursorRight},
    {chr('a', k_exactly_control), CursorHome},
    {chr('e', k_exactly_control), CursorEnd},
    {key(KeyCode::Home), CursorHome},
    {key(KeyCode::End), CursorEnd},
    {key(KeyCode::Backspace), DeleteBefore},
    {key(KeyCode::Delete), DeleteAt},
    {key(KeyCode::Paste), InsertPaste},
    {any_char(), InsertChar},
};

// A file name takes no character typed with Control.
constexpr Binding k_save[] = {
    {any_char(ModRule::WithoutControl), InsertChar, "type filename"},
    {key(KeyCode::Enter), Accept, "Enter write"},
    {key(KeyCode::Esc), Cancel, "ESC cancel"},
    {key(KeyCode::Left), CursorLeft, "←/→ cursor"},
    {key(KeyCode::Right), CursorRight},
    {key(KeyCode::Home), CursorHome},
    {key(KeyCode::End), CursorEnd},
    {key(KeyCode::Backspace), DeleteBefore},
    {key(KeyCode::Delete), DeleteAt},
    {key(KeyCode::Paste), InsertPaste},
};

// Each edit of the query searches again; Ctrl+U does even when nothing
// stood before the cursor.
constexpr Binding k_search[] = {
    {any_char(ModRule::WithoutControl), InsertChar, "type query", {}, Refresh::IfChanged},
    {key(KeyCode::Enter), Accept, "Enter accept"},
    {key(KeyCode::Esc), Cancel, "ESC cancel"},
    {chr('u', k_exactly_control), DeleteToStart, "^U clear", {}, Refresh::Always},
    {key(KeyCode::Left), CursorLeft, "←/→ cursor"},
    {key(KeyCode::Right), CursorRight},
    {chr('a', k_exactly_control), CursorHome},
    {chr('e', k_exactly_control), CursorEnd},
    {key(KeyCode::Home), CursorHome},
    {key(KeyCode::End), CursorEnd},
    {key(KeyCode::Backspace), DeleteBefore, {}, {}, Refresh::IfChanged},
    {key(KeyCode::Delete), DeleteAt, {}, {}, Refresh::IfChanged},
    {key(KeyCode::Paste), InsertPaste, {}, {}, Refresh::IfChanged},
};

// Modifiers are a bit set. ExactlyControl compares the whole set, so Control plus a second
// modifier fails it, while WithControl tests the one bit and still passes.
bool mods_match(ModRule rule, std::uint8_t mods) {
    switch (rule) {
        case ModRule::Any: return true;
        case ModRule::ExactlyControl: return mods == k_control;
        case ModRule::WithControl: return (mods & k_control) != 0;
        case ModRule::WithoutControl: return (mods & k_control) == 0;
    }
    return false;
}

struct HelpFormat {
    std::string_view prefix;
    std::string_view separator;
    std::string_view suffix;
};

// Rows without a label are skipped before the separator is added, so they leave no gap. The flag,
// not the row's index, tells when a separator is due, since the first row may have no label.
// k_save gives "[SAVE] type filename | Enter write | ESC cancel | ←/→ cursor ".
std::string joined_labels(std::span<const Binding> table, const HelpFormat& format, bool short_labels) {
    std::string line(format.prefix);
    bool first = true;
    for (const Binding& b : table) {
        // A missing short label does not fall back to the long one: the n row has only a long
        // label and is left out of the narrow Nav line.
        const std::string_view label = short_labels ? b.short_label : b.label;
        if (label.empty()) continue;
        if (!first) line += format.separator;
        line += label;
        first = false;
    }
    return line + std::string(format.suffix);
}

// The bound is inclusive: a width of 220 gets the long line, 219 the short one. The other modes
// ignore the width.
constexpr std::uint16_t k_long_nav_help_from = 220;

}  // namespace

bool key_matches(const KeyMatch& match, const KeyEvent& key) {
    if (key.code != match.code || !mods_match(match.mods, key.mods)) return false;
    // The character counts only for KeyCode::Char; for other codes the event's character is
    // ignored. The comparison is case-sensitive, which is what lets g and G be separate Nav rows.
    return match.code != KeyCode::Char || match.ch == 0 || match.ch == key.ch;
}

std::span<const Binding> every_mode_bindings() { return k_every_mode; }

std::span<const Binding> mode_bindings(Mode mode) {
    switch (mode) {
        case Mode::Nav: return k_nav;
        case Mode::Edit: return k_edit;
        case Mode::Save: return k_save;
        case Mode::Search: return k_search;
    }
    // A value outside the enumerators yields an empty table, so find_binding then finds only the
    // every-mode rows.
    return {};
}

// Returns null when neither table has a matching row, which callers must test for. Ctrl+C in Edit
// shows why the tables are searched in this order: the last row of k_edit would otherwise insert
// it as a character.
const Binding* find_binding(Mode mode, const KeyEvent& key) {
    for (const std::span<const Binding> table : {every_mode_bindings(), mode_bindings(mode)}) {
        for (const Binding& b : table) {
            if (key_matches(b.key, key)) return &b;
        }
    }
    return nullptr;
}

// Compares addresses, not contents, so the argument must be the row find_binding pointed to; a
// copy of it gives false.
bool is_every_mode_binding(const Binding& binding) {
    for (const Binding& b : every_mode_bindings()) {
        if (&b == &binding) return true;
    }
    return false;
}

std::string_view help_line(Mode mode, std::uint16_t width) {
    // Built once, on the first call, and kept until the program ends, so the returned views do not
    // dangle. The switch below picks by index, so the order here and the indices there must change
    // together.
    static const std::array<std::string, 5> lines = {
        joined_labels(k_nav, {"[NAV] ", " | ", ""}, false),
        joined_labels(k_nav, {"[NAV] ", "︙", " "}, true),
        joined_labels(k_edit, {"[EDIT] ", " | ", " "}, false),
        joined_labels(k_save, {"[SAVE] ", " | ", " "}, false),
        joined_labels(k_search, {"[SEARCH] ", " | ", " "}, false),
    };
    switch (mode) {
        case Mode::Nav: return width >= k_long_nav_help_from ? lines[0] : lines[1];
        case Mode::Edit: return lines[2];
        case Mode::Save: return lines[3];
        case Mode::Search: return lines[4];
    }
    return {};
}

}  // namespace vurn
