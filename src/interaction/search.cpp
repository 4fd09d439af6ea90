#include "interaction/search.hpp"

#include <string.h>

#include <algorithm>

#include "interaction/text_match.hpp"
#include "pipeline/line_index.hpp"

namespace vurn {

namespace {

// Appends the matches of the lines in bytes[from, to), which start at a line
// and end after a line feed or at the end of the stream.
void search_part(Search& search, const Step& step, std::size_t from, std::size_t to) {
    const std::string_view bytes = stream_bytes(step, search.stream);
    const Query query = make_query(search.query);
    if (from == 0 && to == bytes.size()) {
        const LineIndex& index = stream_index(step, search.stream);
        search.matches = matching_lines(bytes, index, query);
        search.searched_lines = index.line_count();
    } else {
        const std::string_view part = bytes.substr(from, to - from);
        const LineIndex part_index = build_line_index(part);
        for (const std::size_t line : matching_lines(part, part_index, query)) {
            search.matches.push_back(search.searched_lines + line);
        }
        search.searched_lines += part_index.line_count();
    }
    search.searched_bytes = to;
}

void start_over(Search& search, const Step& step) {
    search.matches.clear();
    search.current_match = 0;
    search.step_id = step.id;
    search.stream = step.shown_stream;
    search.capture = step.capture;
    search.searched_bytes = 0;
    search.searched_lines = 0;
    search.looked_at = 0;
}

}  // namespace

void recompute_matches(Session& session, const std::vector<Step>& steps) {
    start_over(session.search, steps[session.selected]);
    follow_matches(session, steps);
}

void follow_matches(Session& session, const std::vector<Step>& steps) {
    Search& search = session.search;
    const Step& step = steps[session.selected];
    const bool same = search.step_id == step.id && search.stream == step.shown_stream && search.capture == step.capture;
    if (!same) start_over(search, step);
    if (search.query.empty()) return;
    const std::string_view bytes = stream_bytes(step, step.shown_stream);
    std::size_t to = bytes.size();
    if (step.streaming) {
        // A line is searched once it is complete; only the bytes not looked
        // at yet can hold a new line feed.
        const std::size_t from = std::max(search.searched_bytes, search.looked_at);
        const void* feed = from < bytes.size() ? ::memrchr(bytes.data() + from, '\n', bytes.size() - from) : nullptr;
        to = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1 : search.searched_bytes;
        search.looked_at = bytes.size();
    }
    if (to > search.searched_bytes) search_part(search, step, search.searched_bytes, to);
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
