#include "interaction/keys.hpp"

#include <algorithm>
#include <limits>

#include "interaction/bindings.hpp"
#include "interaction/prompt.hpp"
#include "interaction/save_export.hpp"
#include "interaction/search.hpp"
#include "pipeline/step_ops.hpp"
#include "platform/saturating.hpp"
#include "platform/unicode.hpp"

namespace vurn {

namespace {

constexpr Offset k_page_rows = 20;
constexpr Offset k_last_offset = std::numeric_limits<Offset>::max();

// What the key handlers of one key work on.
struct KeyContext {
    Session& session;
    View& view;
    const std::vector<Step>& steps;
    Effects effects;
};

void reset_scrolls(View& view) {
    view.h_scroll = view.v_scroll = 0;
    view.last_page_top = k_last_offset;  // not known until the next frame
}

// The vertical offset the last frame showed, for keys to step from.
Offset shown_top(const View& view) { return std::min(view.v_scroll, view.last_page_top); }

// Down from the row shown, but never past the last page the last frame
// knew: a frame leaves the offset unclamped while the text grows, so a step
// past it would stay and show later as a row too far. On that last page the
// offset is left as it is (G keeps following the end).
Offset scrolled_down(const View& view, Offset rows) {
    const Offset top = shown_top(view);
    if (top >= view.last_page_top) return view.v_scroll;
    return std::min(saturating_add(top, rows), view.last_page_top);
}

void select(KeyContext& k, std::size_t target) {
    k.session.selected = target;
    reset_scrolls(k.view);
    k.effects.push_back(RunUpTo{target});
}

// Edit mode on the selected step, whose command is `command`; the steps
// before it are brought up to date.
void begin_edit(KeyContext& k, std::string_view command) {
    Session& s = k.session;
    if (s.selected > 0) k.effects.push_back(RunUpTo{s.selected - 1});
    set_text(s.editor, command);
    k.view.edit_offset = 0;
    s.mode = Mode::Edit;
    s.status.reset();
    k.view.jump_pending = false;
    reset_scrolls(k.view);
}

void insert_step(KeyContext& k, std::size_t position) {
    k.effects.push_back(InsertStep{position});
    k.session.selected = position;
    reset_scrolls(k.view);
    begin_edit(k, "");
}

// Exchanges the steps at `low` and low + 1, and selects `new_selected`.
void swap_steps(KeyContext& k, std::size_t low, std::size_t new_selected) {
    k.effects.push_back(SwapWithNext{low});
    select(k, new_selected);
}

// Runs the selected step after a change of the steps.
void change_and_run(KeyContext& k, Effect change) {
    k.effects.push_back(std::move(change));
    k.effects.push_back(RunUpTo{k.session.selected});
}

void switch_stream(KeyContext& k) {
    const Step& step = k.steps[k.session.selected];
    const Stream next = step.shown_stream == Stream::Stdout ? Stream::Stderr : Stream::Stdout;
    k.session.status = "step " + std::to_string(k.session.selected + 1) + ": viewing " +
                       std::string(stream_name(next));
    k.effects.push_back(SwitchStream{k.session.selected});
    k.view.jump_pending = false;
}

// Nothing runs: the selected step is wanted up to date already, and the
// steps after it keep their results until something marks them dirty.
void toggle_pin(KeyContext& k) {
    const std::size_t position = k.session.selected;
    k.effects.push_back(TogglePin{position});
    k.session.status = "step " + std::to_string(position + 1) +
                       (k.steps[position].pinned ? ": unpinned" : ": pinned");
}

void toggle_wrap(KeyContext& k) {
    k.view.wrap = !k.view.wrap;
    k.session.status = k.view.wrap ? "output wrapping: ON" : "output wrapping: OFF";
}

void nav_action(KeyContext& k, Action action) {
    Session& s = k.session;
    View& v = k.view;
    const std::size_t count = k.steps.size();
    switch (action) {
        case Action::SelectPrevious:
            if (s.selected > 0) select(k, s.selected - 1);
            break;
        case Action::SelectNext:
            if (s.selected + 1 < count) select(k, s.selected + 1);
            break;
        case Action::MoveLeft:
            if (s.selected > 0) swap_steps(k, s.selected - 1, s.selected - 1);
            break;
        case Action::MoveRight:
            if (s.selected + 1 < count) swap_steps(k, s.selected, s.selected + 1);
            break;
        case Action::BeginEdit: begin_edit(k, k.steps[s.selected].command); break;
        case Action::InsertAfter: insert_step(k, s.selected + 1); break;
        case Action::InsertBefore: insert_step(k, s.selected); break;
        case Action::DeleteStep:
            k.effects.push_back(DeleteStep{s.selected});
            s.selected = position_after_delete(count, s.selected);
            reset_scrolls(v);
            k.effects.push_back(RunUpTo{s.selected});
            break;
        case Action::ToggleStep: change_and_run(k, ToggleStep{s.selected}); break;
        case Action::TogglePin: toggle_pin(k); break;
        case Action::Recompute: change_and_run(k, RecomputeStep{s.selected}); break;
        case Action::RecomputeAll: change_and_run(k, RecomputeAll{}); break;
        case Action::SwitchStream: switch_stream(k); break;
        case Action::ToggleWrap: toggle_wrap(k); break;
        case Action::BeginSearch: begin_search(s); break;
        case Action::NextMatch: next_match(s, v); break;
        case Action::PreviousMatch: previous_match(s, v); break;
        case Action::ScrollDown: v.v_scroll = scrolled_down(v, 1); break;
        case Action::ScrollUp: v.v_scroll = saturating_sub(shown_top(v), 1); break;
        case Action::PageDown: v.v_scroll = scrolled_down(v, k_page_rows); break;
        case Action::PageUp: v.v_scroll = saturating_sub(shown_top(v), k_page_rows); break;
        case Action::ScrollRight: v.h_scroll = saturating_add(v.h_scroll, 1); break;
        case Action::ScrollLeft: v.h_scroll = saturating_sub(v.h_scroll, 1); break;
        case Action::Top: v.h_scroll = v.v_scroll = 0; break;
        case Action::Bottom: v.v_scroll = k_last_offset; break;
        case Action::SaveStdout: begin_save(s, Stream::Stdout); break;
        case Action::SaveStderr: begin_save(s, Stream::Stderr); break;
        case Action::Export: k.effects.push_back(ExportPipeline{}); break;
        case Action::Shell: k.effects.push_back(OpenShell{}); break;
        case Action::Quit: k.effects.push_back(Quit{}); break;
        default: break;
    }
}

// Every key in Nav removes the status message first, also one that then
// does nothing; a row that ignores the key leaves even the message.
void handle_nav(KeyContext& k, const Binding* binding) {
    if (binding && binding->action == Action::Ignore) return;
    k.session.status.reset();
    if (binding) nav_action(k, binding->action);
}

void commit_edit(KeyContext& k) {
    Session& s = k.session;
    k.effects.push_back(StoreCommand{s.selected, text(s.editor)});
    s.mode = Mode::Nav;
    s.status.reset();
    k.effects.push_back(RunUpTo{s.selected});
}

void cancel_edit(Session& session) {
    session.mode = Mode::Nav;
    session.status.reset();
}

// Enter, Esc and Tab: how each prompt ends, or completes.
void prompt_action(KeyContext& k, Action action) {
    Session& s = k.session;
    switch (s.mode) {
        case Mode::Edit:
            if (action == Action::Accept) commit_edit(k);
            if (action == Action::Cancel) cancel_edit(s);
            if (action == Action::Complete) k.effects.push_back(CompleteWord{});
            break;
        case Mode::Save:
            if (action == Action::Accept) finish_save(s, k.effects);
            if (action == Action::Cancel) cancel_save(s);
            break;
        case Mode::Search:
            if (action == Action::Accept) accept_search(s);
            if (action == Action::Cancel) cancel_search(s);
            break;
        case Mode::Nav: break;
    }
}

LineEditor& prompt_editor(Session& session) {
    return session.mode == Mode::Search ? session.search_editor : session.editor;
}

// The status message stays while a prompt is edited, so that a completion
// note stays in view as the user goes on typing.
void handle_prompt(KeyContext& k, const Binding& binding, const KeyEvent& key) {
    if (!is_prompt_edit(binding.action)) {
        prompt_action(k, binding.action);
        return;
    }
    const bool changed = apply_prompt_edit(prompt_editor(k.session), binding.action, key);
    if (binding.refresh == Refresh::Always || (binding.refresh == Refresh::IfChanged && changed)) {
        refresh_search(k.session);
    }
}

}  // namespace

Effects handle_key(Session& session, View& view, const std::vector<Step>& steps, const KeyEvent& key) {
    KeyContext k{session, view, steps, {}};
    const Binding* binding = find_binding(session.mode, key);
    if (binding && is_every_mode_binding(*binding)) {
        // Ctrl+C, before anything else: an edit is dropped, the status stays.
        k.effects.push_back(Interrupt{});
        return std::move(k.effects);
    }
    if (session.mode == Mode::Nav) {
        handle_nav(k, binding);
    } else if (binding) {
        handle_prompt(k, *binding, key);
    }
    return std::move(k.effects);
}

}  // namespace vurn
