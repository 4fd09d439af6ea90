#include "interaction/search.hpp"

#include "interaction/text_match.hpp"
#include "pipeline/line_index.hpp"

namespace vurn {

void recompute_matches(Session& session, const std::vector<Step>& steps) {
    Search& search = session.search;
    search.matches.clear();
    search.current_match = 0;
    if (search.query.empty()) return;
    const Step& step = steps[session.selected];
    search.matches =
        matching_lines(stream_bytes(step, step.shown_stream), stream_index(step, step.shown_stream),
                       make_query(search.query));
}

void begin_search(Session& session) {
    set_text(session.search_editor, "");
    session.search = {};
    session.mode = Mode::Search;
    session.status.reset();
}

void refresh_search(Session& session, View& view, const std::vector<Step>& steps) {
    session.search.query = text(session.search_editor);
    recompute_matches(session, steps);
    if (!session.search.matches.empty()) {
        session.search.current_match = 0;
        view.jump_pending = true;
    }
}

void accept_search(Session& session) {
    const Search& search = session.search;
    if (search.matches.empty()) {
        session.status = "no match for " + search.query;
    } else {
        session.status = std::to_string(search.matches.size()) + " match(es) for " + search.query;
    }
    session.mode = Mode::Nav;
}

void cancel_search(Session& session) {
    session.search = {};
    session.mode = Mode::Nav;
}

void next_match(Session& session, View& view) {
    Search& search = session.search;
    if (search.matches.empty()) return;
    search.current_match = (search.current_match + 1) % search.matches.size();
    view.jump_pending = true;
}

void previous_match(Session& session, View& view) {
    Search& search = session.search;
    if (search.matches.empty()) return;
    search.current_match = search.current_match == 0 ? search.matches.size() - 1 : search.current_match - 1;
    view.jump_pending = true;
}

}  // namespace vurn
