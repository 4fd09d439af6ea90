#include "pipeline/step_ops.hpp"

#include <utility>

#include "main/app.hpp"
#include "pipeline/engine.hpp"

namespace vurn {

namespace {

void reset_scrolls(App& app) {
    app.h_scroll = 0;
    app.v_scroll = 0;
}

void mark_dirty(Step& step) {
    step.dirty = true;
    step.error.reset();
}

void insert_empty_step(App& app, std::size_t position) {
    app.steps.insert(app.steps.begin() + static_cast<std::ptrdiff_t>(position), new_step(""));
    app.selected = position;
    reset_scrolls(app);
    begin_edit(app);
}

// Exchanges the steps at `low` and `low + 1`, selects `new_selected` and
// re-runs from the lower position.
void swap_steps(App& app, std::size_t low, std::size_t new_selected) {
    std::swap(app.steps[low], app.steps[low + 1]);
    app.selected = new_selected;
    mark_dirty_from(app, low);
    reset_scrolls(app);
    compute_upto(app, app.selected);
}

}  // namespace

void mark_dirty_from(App& app, std::size_t position) {
    for (std::size_t i = position; i < app.steps.size(); ++i) mark_dirty(app.steps[i]);
}

void select_step(App& app, std::size_t target) {
    if (target >= app.steps.size()) return;
    app.selected = target;
    reset_scrolls(app);
    compute_upto(app, app.selected);
}

void begin_edit(App& app) {
    if (app.selected > 0) compute_upto(app, app.selected - 1);
    set_text(app.editor, app.steps[app.selected].command);
    app.edit_offset = 0;
    app.mode = Mode::Edit;
    app.status.reset();
    app.jump_pending = false;
    reset_scrolls(app);
}

void commit_edit(App& app) {
    std::string edited = text(app.editor);
    Step& step = app.steps[app.selected];
    const bool changed = edited != step.command;
    step.command = std::move(edited);
    if (changed) mark_dirty_from(app, app.selected);
    app.mode = Mode::Nav;
    app.status.reset();
    compute_upto(app, app.selected);
}

void insert_step_after(App& app) { insert_empty_step(app, app.selected + 1); }

void insert_step_before(App& app) { insert_empty_step(app, app.selected); }

void delete_step(App& app) {
    if (app.steps.size() >= 2) {
        app.steps.erase(app.steps.begin() + static_cast<std::ptrdiff_t>(app.selected));
        if (app.selected == app.steps.size()) app.selected = app.steps.size() - 1;
        mark_dirty_from(app, app.selected);
    } else {
        app.steps[0].command.clear();
        mark_dirty(app.steps[0]);
        app.selected = 0;
    }
    reset_scrolls(app);
    compute_upto(app, app.selected);
}

void move_step_left(App& app) {
    if (app.selected == 0) return;
    swap_steps(app, app.selected - 1, app.selected - 1);
}

void move_step_right(App& app) {
    if (app.selected + 1 >= app.steps.size()) return;
    swap_steps(app, app.selected, app.selected + 1);
}

void toggle_step(App& app) {
    Step& step = app.steps[app.selected];
    step.enabled = !step.enabled;
    mark_dirty_from(app, app.selected);
    compute_upto(app, app.selected);
}

void recompute_selected(App& app) {
    mark_dirty(app.steps[app.selected]);
    compute_upto(app, app.selected);
}

void recompute_all(App& app) {
    mark_dirty_from(app, 0);
    compute_upto(app, app.selected);
}

}  // namespace vurn
