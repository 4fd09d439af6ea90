#include "interaction/search.hpp"

#include "interaction/text_match.hpp"
#include "main/app.hpp"
#include "pipeline/line_index.hpp"

namespace vurn {

void recompute_matches(App& app) {
    app.matches.clear();
    app.current_match = 0;
    if (app.search_query.empty()) return;
    const Step& step = app.steps[app.selected];
    app.matches = matching_lines(stream_bytes(step, step.shown_stream),
                                 *stream_index(step, step.shown_stream), make_query(app.search_query));
}

void begin_search(App& app) {
    set_text(app.search_editor, "");
    app.search_query.clear();
    app.matches.clear();
    app.current_match = 0;
    app.mode = Mode::Search;
    app.status.reset();
}

void refresh_search(App& app) {
    app.search_query = text(app.search_editor);
    recompute_matches(app);
    if (!app.matches.empty()) {
        app.current_match = 0;
        app.jump_pending = true;
    }
}

void accept_search(App& app) {
    if (app.matches.empty()) {
        app.status = "no match for " + app.search_query;
    } else {
        app.status = std::to_string(app.matches.size()) + " match(es) for " + app.search_query;
    }
    app.mode = Mode::Nav;
}

void cancel_search(App& app) {
    app.search_query.clear();
    app.matches.clear();
    app.current_match = 0;
    app.mode = Mode::Nav;
}

void next_match(App& app) {
    if (app.matches.empty()) return;
    app.current_match = (app.current_match + 1) % app.matches.size();
    app.jump_pending = true;
}

void previous_match(App& app) {
    if (app.matches.empty()) return;
    app.current_match = app.current_match == 0 ? app.matches.size() - 1 : app.current_match - 1;
    app.jump_pending = true;
}

}  // namespace vurn
