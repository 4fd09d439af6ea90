/*
 * Decides which actions are prompt edits and carries them out on a LineEditor through its helper
 * functions. The two switches list the same twelve actions and must stay in step: an action known
 * only to is_prompt_edit would be recognised and then do nothing.
 */
#include "interaction/prompt.hpp"

namespace vurn {

bool is_prompt_edit(Action action) {
    switch (action) {
        case Action::InsertChar:
        case Action::InsertPaste:
        case Action::DeleteBefore:
        case Action::DeleteAt:
        case Action::CursorLeft:
        case Action::CursorRight:
        case Action::CursorHome:
        case Action::CursorEnd:
        case Action::WordLeft:
        case Action::WordRight:
        case Action::DeleteWord:
        case Action::DeleteToStart:
            return true;
        default:
            return false;
    }
}

bool apply_prompt_edit(LineEditor& editor, Action action, const KeyEvent& key) {
    // The two word deletions only ever remove characters.
    const std::size_t length_before = editor.chars.size();
    switch (action) {
        case Action::InsertChar: insert_char(editor, key.ch); return true;
        // An empty paste counts as no change, so the result comes from the pasted text itself.
        case Action::InsertPaste: insert_text(editor, key.text); return !key.text.empty();
        case Action::DeleteBefore: return delete_before(editor);
        case Action::DeleteAt: return delete_at(editor);
        case Action::CursorLeft: move_left(editor); return false;
        case Action::CursorRight: move_right(editor); return false;
        case Action::CursorHome: move_home(editor); return false;
        case Action::CursorEnd: move_end(editor); return false;
        case Action::WordLeft: word_left(editor); return false;
        case Action::WordRight: word_right(editor); return false;
        // The word deletions leave the switch to reach the size comparison below: going from 5
        // characters to 2 returns true, while finding nothing to delete returns false.
        case Action::DeleteWord: delete_word_before(editor); break;
        case Action::DeleteToStart: delete_to_start(editor); break;
        default: return false;
    }
    return editor.chars.size() != length_before;
}

}  // namespace vurn
