#include "interaction/search.hpp"

#include <algorithm>

#include "interaction/search_scan.hpp"

namespace vurn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// The bytes, or candidate lines, one task takes: the first guess before
// anything is measured, and the bounds of the sizes that follow from the
// time.
struct TaskSizes {
    std::size_t first;
    std::size_t least;
    std::size_t most;
};
// The bounds keep a round short even when the text turns much slower to
// search than what was measured (lines to lower in full, candidates far
// apart); a search to its end takes the largest tasks.
constexpr TaskSizes k_task_bytes{std::size_t{256} << 10, std::size_t{32} << 10,
                                 std::size_t{2} << 20};
constexpr TaskSizes k_task_candidates{1024, 256, 4096};
constexpr std::size_t k_task_bytes_untimed = std::size_t{8} << 20;
constexpr std::size_t k_task_candidates_untimed = std::size_t{1} << 16;
// A round shorter than this says little about the time a byte takes.
constexpr nanoseconds k_least_measured{50'000};

bool narrowing(const SearchProgress& p) { return p.next_candidate < p.candidates.size(); }

// No search at all; the tasks' room stays for the next one.
void clear_search(Search& search) {
    std::vector<ScanRoom> rooms = std::move(search.progress.rooms);
    search = {};
    search.progress.rooms = std::move(rooms);
}

std::string_view shown_bytes(const Step& step) { return stream_bytes(step, step.shown_stream); }

// Whether the search in progress is of this step's shown stream, as it is.
bool same_target(const SearchProgress& p, const Step& step) {
    return p.step_id == step.id && p.stream == step.shown_stream && p.capture == step.capture &&
           shown_bytes(step).size() >= p.frontier;
}

void start_over(Search& search, const Step& step) {
    SearchProgress& p = search.progress;
    p.step_id = step.id;
    p.stream = step.shown_stream;
    p.capture = step.capture;
    p.searching = true;
    p.plan = plan_query(make_query(search.query), shown_bytes(step));
    p.restart = false;
    p.candidates.clear();
    p.next_candidate = 0;
    p.narrowed = {};
    p.frontier = p.frontier_line = p.frontier_line_start = 0;
    p.decided_line = SIZE_MAX;
    p.long_line.reset();
    // What one query takes says little about another.
    p.ns_per_byte = p.ns_per_candidate = p.ns_per_long_line_byte = 0;
    search.matches.clear();
    search.current_match = 0;
}

// A longer query: every line it can match among those decided so far is
// one of the matches, or one of the candidates not looked at yet. Those
// become the candidates; the lines after them are scanned as before. A line
// the frontier cuts through is scanned again from its start.
void narrow_to(Search& search, const Query& query, const Step& step) {
    SearchProgress& p = search.progress;
    MatchList candidates = std::move(search.matches);
    if (narrowing(p)) {
        for (MatchList::Reader r(p.candidates, p.next_candidate); !r.done(); r.next()) {
            candidates.push_back(r.match());
        }
    } else {
        if (!candidates.empty() && candidates.back().line == p.frontier_line) candidates.pop_back();
        p.narrowed = {p.frontier_line, p.frontier_line_start};
        p.frontier = p.frontier_line_start;
    }
    p.decided_line = SIZE_MAX;  // decided for the shorter query
    p.long_line.reset();        // likewise; it is among the candidates
    p.candidates = std::move(candidates);
    p.next_candidate = 0;
    p.ns_per_byte = p.ns_per_candidate = p.ns_per_long_line_byte = 0;
    p.plan = plan_query(query, shown_bytes(step));
    search.matches = MatchList();
    search.current_match = 0;
}

// An edit of the query: the same query (as lowered) goes on as it is, a
// longer one narrows the search, any other starts it over.
void take_edit(Search& search, const Step& step) {
    SearchProgress& p = search.progress;
    p.edited = false;
    search.current_match = 0;
    const Query query = make_query(search.query);
    const bool going_on = p.searching && !p.restart && same_target(p, step);
    if (going_on && query.lowered == p.plan.query.lowered) return;
    if (going_on && narrows(query, p.plan.query) && search.matches.has_offsets() &&
        p.candidates.has_offsets()) {
        narrow_to(search, query, step);
    } else {
        p.restart = true;
    }
}

// Takes in what was asked for since the last call; returns whether a search
// is in force.
bool take_changes(Search& search, const Step& step) {
    SearchProgress& p = search.progress;
    if (search.query.empty()) {
        // No search: nothing to do, after what an edit left is cleared.
        if (p.edited || p.searching || !search.matches.empty()) clear_search(search);
        return false;
    }
    if (p.edited) take_edit(search, step);
    // A query set by hand is searched once asked for.
    if (!p.searching && !p.restart) return false;
    if (p.restart || !same_target(p, step)) start_over(search, step);
    return true;
}

// Where the lines to search end: at the end of the stream, or while the
// step runs, after its last line feed, as its line index knows (the run
// indexes what it reads, so this finds nothing left to take in).
std::size_t scan_end(const SearchProgress& p, const Step& step) {
    if (!step.streaming) return shown_bytes(step).size();
    return std::max(stream_index(step, step.shown_stream).ended_bytes(), p.frontier);
}

std::size_t task_size(double ns_per_unit, nanoseconds left, const SearchPace& pace,
                      const TaskSizes& sizes, std::size_t untimed) {
    if (pace.task_size > 0) return pace.task_size;
    if (pace.time == nanoseconds::max()) return untimed;
    if (ns_per_unit <= 0) return sizes.first;
    // Half of what is left, so that a round that takes longer than the last
    // one still ends in time.
    const double units = static_cast<double>(left.count()) / 2 / ns_per_unit;
    return static_cast<std::size_t>(
        std::clamp(units, static_cast<double>(sizes.least), static_cast<double>(sizes.most)));
}

void measure(double& ns_per_unit, nanoseconds took, std::size_t per_task) {
    if (took < k_least_measured && ns_per_unit > 0) return;
    ns_per_unit =
        static_cast<double>(took.count()) / static_cast<double>(std::max<std::size_t>(per_task, 1));
}

// After the first round: room for as many matches as the rest would hold
// at the same density (of bytes, or of candidates), so that the list is
// not copied over and over while it grows.
void expect_matches(MatchList& matches, std::size_t done, std::size_t total) {
    if (done == 0 || done >= total) return;
    matches.reserve(static_cast<std::size_t>(static_cast<double>(matches.size()) * 1.1 *
                                             static_cast<double>(total) /
                                             static_cast<double>(done)));
}

struct Allowance {
    std::size_t per_task;
    std::size_t tasks;
};

// At most pace.most units in all, and never more tasks than threads.
Allowance allowance(std::size_t per_task, std::size_t left, std::size_t most, std::size_t threads) {
    per_task = std::max<std::size_t>(1, std::min({per_task, left, most}));
    const std::size_t tasks = std::clamp<std::size_t>(std::min(left, most) / per_task, 1, threads);
    return {per_task, tasks};
}

// What one call of advance_search works with.
struct Rounds {
    Search& search;
    std::string_view bytes;
    WorkPool& pool;
    const SearchPace& pace;
};

// Each candidate is a whole line to read: with lines longer than most, a
// task takes fewer of them, so that it reads about as many bytes as a task
// of the scan. The length is the mean of the lines below the narrowed part.
TaskSizes candidate_task_sizes(const SearchProgress& p) {
    const std::size_t line_bytes =
        std::max<std::size_t>(1, p.narrowed.offset / std::max<std::size_t>(1, p.narrowed.line));
    const auto scaled = [&](std::size_t bytes, std::size_t candidates) {
        return std::clamp<std::size_t>(bytes / line_bytes, 1, candidates);
    };
    return {scaled(k_task_bytes.first, k_task_candidates.first),
            scaled(k_task_bytes.least, k_task_candidates.least),
            scaled(k_task_bytes.most, k_task_candidates.most)};
}

// A round of the narrowing, sized to what is left of the time and of the
// units allowed; returns the candidates it looked at.
std::size_t narrow(Rounds& r, nanoseconds left, std::size_t most) {
    SearchProgress& p = r.search.progress;
    const Clock::time_point start = Clock::now();
    const std::size_t per_task = task_size(p.ns_per_candidate, left, r.pace,
                                           candidate_task_sizes(p), k_task_candidates_untimed);
    const Allowance a =
        allowance(per_task, p.candidates.size() - p.next_candidate, most, r.pool.threads());
    const std::size_t before = p.next_candidate;
    narrow_round(p, r.search.matches, r.bytes, r.pool, a.per_task, a.tasks);
    if (before == 0) expect_matches(r.search.matches, p.next_candidate, p.candidates.size());
    measure(p.ns_per_candidate, Clock::now() - start, a.per_task);
    return p.next_candidate - before;
}

// A round of the scan up to `end`; returns the bytes it looked at.
std::size_t scan(Rounds& r, std::size_t end, nanoseconds left, std::size_t most) {
    SearchProgress& p = r.search.progress;
    const Clock::time_point start = Clock::now();
    const std::size_t per_task =
        task_size(p.ns_per_byte, left, r.pace, k_task_bytes, k_task_bytes_untimed);
    const Allowance a = allowance(per_task, end - p.frontier, most, r.pool.threads());
    const std::size_t before = p.frontier;
    scan_round(p, r.search.matches, r.bytes, end, r.pool, a.per_task, a.tasks);
    if (before == 0) expect_matches(r.search.matches, p.frontier, r.bytes.size());
    measure(p.ns_per_byte, Clock::now() - start, a.per_task);
    // A long line met on the way takes the frontier back to its start, so
    // the bytes looked at are those the round was allowed, not how far the
    // frontier moved.
    return std::min(end - before, a.tasks * a.per_task);
}

// A long line decided: its match goes in, and the narrowing goes on after
// it, or the scan after its "\n".
void end_long_line(SearchProgress& p, MatchList& matches) {
    const LongLine& line = *p.long_line;
    if (line.matched && (matches.empty() || matches.back().line != line.line))
        matches.push_back({line.line, line.start});
    if (narrowing(p)) {
        ++p.next_candidate;
    } else {
        p.decided_line = line.line;
        p.decided_line_end = line.newline;
        p.frontier = std::max(p.frontier, line.newline);
    }
    p.long_line.reset();
}

// A slice of deciding a long line, on this thread; returns the bytes it
// looked at. `end` is where the bytes the line lies in end.
std::size_t decide_long_line(Rounds& r, std::size_t end, nanoseconds left, std::size_t most) {
    SearchProgress& p = r.search.progress;
    const Clock::time_point start = Clock::now();
    const std::size_t per_task = std::min(
        most, task_size(p.ns_per_long_line_byte, left, r.pace, k_task_bytes, k_task_bytes_untimed));
    // Finding the line's end says nothing of the time lowering takes.
    const bool lowering = p.long_line->end_found;
    const std::size_t looked = advance(*p.long_line, p.plan, r.bytes.substr(0, end), per_task);
    if (lowering) measure(p.ns_per_long_line_byte, Clock::now() - start, looked);
    if (p.long_line->decided) end_long_line(p, r.search.matches);
    return looked;
}

void say_matches(Session& session) {
    const Search& search = session.search;
    if (search.matches.empty()) {
        session.status = "no match for " + search.query;
    } else {
        session.status = std::to_string(search.matches.size()) + " match(es) for " + search.query;
    }
}

// What a search that goes on asks of the view and the status line.
void report(Session& session, View& view) {
    Search& search = session.search;
    SearchProgress& p = search.progress;
    if (p.jump_when_found && !search.matches.empty()) {
        view.jump_pending = true;
        p.jump_when_found = false;
    }
    if (search.searching) return;
    p.jump_when_found = false;
    if (p.report_when_done) {
        p.report_when_done = false;
        say_matches(session);
    }
}

}  // namespace

void recompute_matches(Session& session) {
    Search& search = session.search;
    search.matches.clear();
    search.current_match = 0;
    search.progress.restart = true;
    search.progress.report_when_done = false;
    search.searching = !search.query.empty();
}

bool advance_search(Session& session, View& view, const std::vector<Step>& steps,
                    const SearchPace& pace) {
    Search& search = session.search;
    SearchProgress& p = search.progress;
    const Step& step = steps[session.selected];
    if (!take_changes(search, step)) {
        search.searching = false;
        report(session, view);
        return false;
    }
    Rounds rounds{search, shown_bytes(step), pace.pool ? *pace.pool : shared_work_pool(), pace};
    const Clock::time_point started = Clock::now();
    std::size_t most = pace.most;
    for (bool first = true; most > 0; first = false) {
        const std::size_t end = scan_end(p, step);
        if (!p.long_line && !narrowing(p) && p.frontier >= end) break;
        const nanoseconds left =
            pace.time == nanoseconds::max()
                ? pace.time
                : pace.time - std::chrono::duration_cast<nanoseconds>(Clock::now() - started);
        if (!first && left < pace.time / 8) break;
        std::size_t done = 0;
        if (p.long_line) {
            done = decide_long_line(rounds, narrowing(p) ? p.narrowed.offset : end, left, most);
        } else {
            done = narrowing(p) ? narrow(rounds, left, most) : scan(rounds, end, left, most);
        }
        most -= std::min(most, done);
    }
    search.searching = p.long_line || narrowing(p) || p.frontier < scan_end(p, step);
    report(session, view);
    return search.searching;
}

void begin_search(Session& session) {
    set_text(session.search_editor, "");
    clear_search(session.search);
    session.mode = Mode::Search;
    session.status.reset();
}

void refresh_search(Session& session) {
    Search& search = session.search;
    search.query = text(session.search_editor);
    search.current_match = 0;
    search.progress.edited = true;
    search.progress.jump_when_found = true;
    search.searching = !search.query.empty();
}

void accept_search(Session& session) {
    session.mode = Mode::Nav;
    if (session.search.searching) {
        // The count is said once it is known.
        session.search.progress.report_when_done = true;
    } else {
        say_matches(session);
    }
}

void cancel_search(Session& session) {
    clear_search(session.search);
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
    search.current_match =
        search.current_match == 0 ? search.matches.size() - 1 : search.current_match - 1;
    view.jump_pending = true;
}

}  // namespace vurn
