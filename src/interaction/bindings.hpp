// The keys of every mode, one table per mode: which key does what, and the
// label the help line shows for it. Dispatch takes the first row of the
// mode's table that matches a key; the help line joins the labels in table
// order. Knows no state; the key handler acts on what is found here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "interaction/session.hpp"
#include "platform/key_event.hpp"

namespace vurn {

enum class Action : std::uint8_t {
    // navigation
    SelectPrevious,
    SelectNext,
    MoveLeft,
    MoveRight,
    BeginEdit,
    InsertAfter,
    InsertBefore,
    DeleteStep,
    ToggleStep,
    TogglePin,
    Recompute,
    RecomputeAll,
    SwitchStream,
    ToggleWrap,
    BeginSearch,
    NextMatch,
    PreviousMatch,
    ScrollDown,
    ScrollUp,
    PageDown,
    PageUp,
    ScrollRight,
    ScrollLeft,
    Top,
    Bottom,
    SaveStdout,
    SaveStderr,
    Export,
    Shell,
    Quit,
    Interrupt,
    Ignore,  // taken, and nothing happens; not even the status message goes
    // the prompts
    InsertChar,
    InsertPaste,
    DeleteBefore,
    DeleteAt,
    CursorLeft,
    CursorRight,
    CursorHome,
    CursorEnd,
    WordLeft,
    WordRight,
    DeleteWord,
    DeleteToStart,
    Complete,
    Accept,
    Cancel,
};

// How a row looks at the modifiers held.
enum class ModRule : std::uint8_t {
    Any,             // not looked at
    ExactlyControl,  // Control alone
    WithControl,     // Control among them
    WithoutControl,  // Control not among them
};

struct KeyMatch {
    KeyCode code;
    char32_t ch = 0;  // for KeyCode::Char: the character, or 0 for any
    ModRule mods = ModRule::Any;
};

// Whether an editing key of the Search prompt searches again.
enum class Refresh : std::uint8_t { Never, IfChanged, Always };

struct Binding {
    KeyMatch key;
    Action action;
    std::string_view label = {};        // in the help line; empty for none
    std::string_view short_label = {};  // in the narrow Nav help line
    Refresh refresh = Refresh::Never;
};

bool key_matches(const KeyMatch& match, const KeyEvent& key);

// Keys that act the same in every mode, before the mode's own table.
std::span<const Binding> every_mode_bindings();
std::span<const Binding> mode_bindings(Mode mode);

// The row that decides the key: of every mode first, then of the mode.
const Binding* find_binding(Mode mode, const KeyEvent& key);
bool is_every_mode_binding(const Binding& binding);

// The bottom row's help for the mode; Nav has a long form from 220 columns.
std::string_view help_line(Mode mode, std::uint16_t width);

}  // namespace vurn
