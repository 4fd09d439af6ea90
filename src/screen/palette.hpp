// Every style the screen uses, in one place.
#pragma once

#include "platform/cell.hpp"

namespace vurn::palette {

inline constexpr Style plain{};
inline constexpr Style match{Color::Black, Color::Yellow, true};
inline constexpr Style placeholder{Color::DarkGrey, Color::Default, false};
// Selection wins over failed and dirty in step_style, so a selected failed step looks like any
// other enabled one.
inline constexpr Style selected_step{Color::Black, Color::Yellow, true};
inline constexpr Style selected_disabled_step{Color::Blue, Color::Black, true};
// Tested before failed and dirty: a disabled step with an error gets this style.
inline constexpr Style disabled_step{Color::Blue, Color::Default, false};
inline constexpr Style failed_step{Color::Red, Color::Default, false};
inline constexpr Style dirty_step{Color::DarkGrey, Color::Default, false};
inline constexpr Style clean_step{Color::BrightWhite, Color::Default, false};
inline constexpr Style separator{Color::DarkGrey, Color::Default, false};
inline constexpr Style cursor{Color::Black, Color::Cyan, true};
inline constexpr Style status{Color::Green, Color::Default, false};
// Takes the place of help when the selected step has an error, unless a status or running line
// fills the row.
inline constexpr Style help_error{Color::Red, Color::Default, false};
inline constexpr Style help{Color::DarkGrey, Color::Default, false};

}  // namespace vurn::palette
