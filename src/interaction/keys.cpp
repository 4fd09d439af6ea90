#include "interaction/keys.hpp"

#include "interaction/completion.hpp"
#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "pipeline/step_ops.hpp"

namespace vurn {

namespace {

bool is_char(const KeyEvent& key) { return key.code == KeyCode::Char; }
bool with_control(const KeyEvent& key) { return (key.mods & k_control) != 0; }
bool exactly_control(const KeyEvent& key) { return key.mods == k_control; }
bool control_letter(const KeyEvent& key, char32_t letter) {
    return is_char(key) && exactly_control(key) && key.ch == letter;
}

void switch_stream(App& app) {
    Step& step = app.steps[app.selected];
    step.shown_stream = step.shown_stream == Stream::Stdout ? Stream::Stderr : Stream::Stdout;
    app.status = "step " + std::to_string(app.selected + 1) + ": viewing " +
                 std::string(stream_name(step.shown_stream));
    recompute_matches(app);
    app.jump_pending = false;
}

void toggle_wrap(App& app) {
    app.wrap = !app.wrap;
    app.status = app.wrap ? "output wrapping: ON" : "output wrapping: OFF";
}

void handle_nav_char(App& app, char32_t ch) {
    switch (ch) {
        case 'e': begin_edit(app); break;
        case 'a':
        case '|': insert_step_after(app); break;
        case 'i': insert_step_before(app); break;
        case 'd': delete_step(app); break;
        case '-': toggle_step(app); break;
        case 'r': recompute_selected(app); break;
        case 'R': recompute_all(app); break;
        case 'o': switch_stream(app); break;
        case 'u': toggle_wrap(app); break;
        case '/': begin_search(app); break;
        case 'n': next_match(app); break;
        case 'N': previous_match(app); break;
        case 'j': app.v_scroll = saturating_add(app.v_scroll, 1); break;
        case 'k': app.v_scroll = saturating_sub(app.v_scroll, 1); break;
        case 'l': app.h_scroll = saturating_add(app.h_scroll, 1); break;
        case 'h': app.h_scroll = saturating_sub(app.h_scroll, 1); break;
        case 'g': app.h_scroll = app.v_scroll = 0; break;
        case 'G': app.v_scroll = 0xFFFF; break;
        case 's': begin_save(app, Stream::Stdout); break;
        case 'S': begin_save(app, Stream::Stderr); break;
        case 'x': export_pipeline(app); break;
        case 'b': app.shell_requested = true; break;
        case 'q': app.quit = true; break;
        default: break;
    }
}

void handle_nav(App& app, const KeyEvent& key) {
    // A paste is text for a prompt, never a list of commands.
    if (key.code == KeyCode::Paste) return;
    app.status.reset();
    switch (key.code) {
        case KeyCode::Char: handle_nav_char(app, key.ch); break;
        case KeyCode::Left:
            if (with_control(key)) {
                move_step_left(app);
            } else if (app.selected > 0) {
                select_step(app, app.selected - 1);
            }
            break;
        case KeyCode::Right:
            if (with_control(key)) {
                move_step_right(app);
            } else {
                select_step(app, app.selected + 1);
            }
            break;
        case KeyCode::Enter: begin_edit(app); break;
        case KeyCode::Down: app.v_scroll = saturating_add(app.v_scroll, 1); break;
        case KeyCode::Up: app.v_scroll = saturating_sub(app.v_scroll, 1); break;
        case KeyCode::PageDown: app.v_scroll = saturating_add(app.v_scroll, 20); break;
        case KeyCode::PageUp: app.v_scroll = saturating_sub(app.v_scroll, 20); break;
        case KeyCode::Home: app.h_scroll = app.v_scroll = 0; break;
        default: break;
    }
}

// Cursor keys shared by the three prompts.
bool move_cursor(LineEditor& editor, const KeyEvent& key) {
    switch (key.code) {
        case KeyCode::Left: move_left(editor); return true;
        case KeyCode::Right: move_right(editor); return true;
        case KeyCode::Home: move_home(editor); return true;
        case KeyCode::End: move_end(editor); return true;
        default: return false;
    }
}

void handle_edit(App& app, const KeyEvent& key) {
    LineEditor& editor = app.editor;
    if (key.code == KeyCode::Paste) {
        insert_text(editor, key.text);
        return;
    }
    if (is_char(key)) {
        if (control_letter(key, 'a')) {
            move_home(editor);
        } else if (control_letter(key, 'e')) {
            move_end(editor);
        } else if (control_letter(key, 'u')) {
            delete_to_start(editor);
        } else if (control_letter(key, 'w')) {
            delete_word_before(editor);
        } else {
            insert_char(editor, key.ch);
        }
        return;
    }
    switch (key.code) {
        case KeyCode::Left:
            exactly_control(key) ? word_left(editor) : move_left(editor);
            break;
        case KeyCode::Right:
            exactly_control(key) ? word_right(editor) : move_right(editor);
            break;
        case KeyCode::Backspace: delete_before(editor); break;
        case KeyCode::Delete: delete_at(editor); break;
        case KeyCode::Tab: complete_word(app); break;
        case KeyCode::Enter: commit_edit(app); break;
        case KeyCode::Esc:
            app.mode = Mode::Nav;
            app.status.reset();
            break;
        default: move_cursor(editor, key); break;
    }
}

void handle_save(App& app, const KeyEvent& key) {
    LineEditor& editor = app.editor;
    if (key.code == KeyCode::Paste) {
        insert_text(editor, key.text);
        return;
    }
    if (is_char(key)) {
        if (!with_control(key)) insert_char(editor, key.ch);
        return;
    }
    switch (key.code) {
        case KeyCode::Backspace: delete_before(editor); break;
        case KeyCode::Delete: delete_at(editor); break;
        case KeyCode::Enter: finish_save(app); break;
        case KeyCode::Esc: cancel_save(app); break;
        default: move_cursor(editor, key); break;
    }
}

void handle_search(App& app, const KeyEvent& key) {
    LineEditor& editor = app.search_editor;
    if (key.code == KeyCode::Paste) {
        insert_text(editor, key.text);
        refresh_search(app);
        return;
    }
    if (is_char(key)) {
        if (control_letter(key, 'a')) {
            move_home(editor);
        } else if (control_letter(key, 'e')) {
            move_end(editor);
        } else if (control_letter(key, 'u')) {
            delete_to_start(editor);
            refresh_search(app);
        } else if (!with_control(key)) {
            insert_char(editor, key.ch);
            refresh_search(app);
        }
        return;
    }
    switch (key.code) {
        case KeyCode::Backspace:
            if (delete_before(editor)) refresh_search(app);
            break;
        case KeyCode::Delete:
            if (delete_at(editor)) refresh_search(app);
            break;
        case KeyCode::Enter: accept_search(app); break;
        case KeyCode::Esc: cancel_search(app); break;
        default: move_cursor(editor, key); break;
    }
}

}  // namespace

void handle_key(App& app, const KeyEvent& key) {
    if (is_char(key) && with_control(key) && key.ch == 'c') {
        app.quit = true;
        return;
    }
    switch (app.mode) {
        case Mode::Nav: handle_nav(app, key); break;
        case Mode::Edit: handle_edit(app, key); break;
        case Mode::Save: handle_save(app, key); break;
        case Mode::Search: handle_search(app, key); break;
    }
}

}  // namespace vurn
