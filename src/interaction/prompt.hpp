// The editing keys the three prompts share, as one routine: what an editing
// action of the binding tables does to a prompt's text and cursor. Which
// prompt has which of them is the tables' business.
#pragma once

#include "interaction/bindings.hpp"
#include "interaction/line_editor.hpp"
#include "platform/key_event.hpp"

namespace vurn {

// Whether the action only edits the prompt's text or moves its cursor.
bool is_prompt_edit(Action action);

// Applies an editing action; the key gives the character or the pasted
// text. Returns whether the text changed.
bool apply_prompt_edit(LineEditor& editor, Action action, const KeyEvent& key);

}  // namespace vurn
