#include "interaction/search_scan.hpp"

#include <algorithm>
#include <vector>

#include "interaction/line_scan.hpp"

namespace vurn {

namespace {

std::vector<ScanRoom>& rooms_for(SearchProgress& progress, std::size_t tasks) {
    if (progress.rooms.size() < tasks) progress.rooms.resize(tasks);
    return progress.rooms;
}

// Candidates far apart are each a read from memory: those a few ahead are
// asked for before they are needed.
constexpr std::size_t k_prefetch_ahead = 8;

// The candidates from `first` to `last` (positions), a run of consecutive
// lines at a time: each run is one stretch of bytes, scanned as a part.
void narrow_task(const SearchProgress& progress, std::string_view bytes, std::size_t first,
                 std::size_t last, ScanRoom& room) {
    room.found.clear();
    room.long_candidate = SIZE_MAX;
    const std::size_t bytes_end = progress.narrowed.offset;
    PartScanner scanner(progress.plan, bytes.substr(0, bytes_end));
    MatchList::Reader reader(progress.candidates, first);
    MatchList::Reader ahead(progress.candidates, std::min(first + k_prefetch_ahead, last));
    const auto prefetch_to = [&](std::size_t position) {
        for (; ahead.position() < std::min(position + k_prefetch_ahead, last); ahead.next()) {
            __builtin_prefetch(bytes.data() + ahead.match().offset);
        }
    };
    while (reader.position() < last) {
        prefetch_to(reader.position());
        const Match run_first = reader.match();
        Match run_last = run_first;
        std::size_t run_last_position = reader.position();
        reader.next();
        const auto follows = [&] {
            return reader.position() < last && reader.match().line == run_last.line + 1;
        };
        while (follows() && reader.match().offset - run_last.offset <= k_long_line) {
            run_last = reader.match();
            run_last_position = reader.position();
            reader.next();
        }
        // Each candidate line ends with a "\n" below the narrowed part's end;
        // a long one ends the task, to be decided in slices.
        const std::size_t newline =
            follows() ? reader.match().offset - 1
                      : find_newline(bytes, run_last.offset,
                                     std::min(bytes_end, run_last.offset + k_long_line + 1));
        const bool long_last = newline - run_last.offset > k_long_line;
        const std::size_t end = long_last ? run_last.offset : std::min(newline + 1, bytes_end);
        if (end > run_first.offset) {
            scanner.scan(run_first.offset, end, room.part, room.scratch);
            room.found.append(room.part.lines, run_first.line);
        }
        if (long_last) {
            room.long_candidate = run_last_position;
            return;
        }
    }
}

// The line the frontier is in, decided as a whole once: it matched, or
// its "\n" is at `line_end`.
void line_decided(SearchProgress& progress, std::size_t line_end) {
    progress.decided_line = progress.frontier_line;
    progress.decided_line_end = line_end;
}

// The frontier's line is to be decided in slices; the scan stays at its
// start until then.
void leave_long_line(SearchProgress& progress) {
    progress.long_line = long_line(progress.frontier_line, progress.frontier_line_start);
    progress.frontier = progress.frontier_line_start;
}

enum class FirstLine { Matches, DoesNot, Long };

// Whether the line the part starts in matches, when the part leaves that
// to the merge: decided here once, whichever parts it spans.
FirstLine decide_first_line(SearchProgress& progress, const PartMatches& part,
                            std::string_view lines, LowerScratch& scratch) {
    if (part.first_line_matches) return FirstLine::Matches;
    if (!part.first_line_undecided || progress.decided_line == progress.frontier_line)
        return FirstLine::DoesNot;
    bool matched = false;
    const std::size_t start = progress.frontier_line_start;
    const std::size_t newline = decide_line(progress.plan, lines, start, start, scratch, matched);
    if (newline == SIZE_MAX) return FirstLine::Long;
    line_decided(progress, newline);
    return matched ? FirstLine::Matches : FirstLine::DoesNot;
}

// Takes in a part after those before it; false when a long line stops the
// merge there, the parts after it to be scanned again once it is decided.
bool append_part(SearchProgress& progress, MatchList& matches, const PartMatches& part,
                 std::string_view lines, LowerScratch& scratch) {
    // The line the part starts in may have matched in the part before, too;
    // the lines that start in it can only match in it.
    const bool known = !matches.empty() && matches.back().line == progress.frontier_line;
    if (!known) {
        const FirstLine first = decide_first_line(progress, part, lines, scratch);
        if (first == FirstLine::Long) {
            leave_long_line(progress);
            return false;
        }
        if (first == FirstLine::Matches)
            matches.push_back({progress.frontier_line, progress.frontier_line_start});
    }
    matches.append(part.lines, progress.frontier_line);
    progress.frontier_line += part.newlines;
    if (part.newlines > 0) progress.frontier_line_start = part.last_newline + 1;
    if (part.long_line) {
        leave_long_line(progress);
        return false;
    }
    if (part.decided_line_end > 0) line_decided(progress, part.decided_line_end);
    return true;
}

// A task's room for lowering lines keeps what a line of ordinary length
// takes, not what the longest line ever lowered took.
constexpr std::size_t k_kept_scratch_chars = std::size_t{1} << 16;

template <class Text>
void let_go_if_long(Text& text) {
    if (text.capacity() <= k_kept_scratch_chars) return;
    text.clear();
    text.shrink_to_fit();
}

void let_go_of_long_lines(std::vector<ScanRoom>& rooms) {
    for (ScanRoom& room : rooms) {
        let_go_if_long(room.scratch.decoded);
        let_go_if_long(room.scratch.lowered);
        let_go_if_long(room.scratch.sigmas);
    }
}

}  // namespace

void narrow_round(SearchProgress& progress, MatchList& matches, std::string_view bytes,
                  WorkPool& pool, std::size_t per_task, std::size_t tasks) {
    const std::size_t first = progress.next_candidate;
    const std::size_t left = progress.candidates.size() - first;
    tasks = std::max<std::size_t>(1, std::min(tasks, (left + per_task - 1) / per_task));
    per_task = (std::min(left, tasks * per_task) + tasks - 1) / tasks;
    std::vector<ScanRoom>& rooms = rooms_for(progress, tasks);
    pool.run(tasks, [&](std::size_t i) {
        const std::size_t from = std::min(first + i * per_task, first + left);
        const std::size_t to = std::min(from + per_task, first + left);
        narrow_task(progress, bytes, from, to, rooms[i]);
    });
    progress.next_candidate = std::min(first + tasks * per_task, first + left);
    for (std::size_t i = 0; i < tasks; ++i) {
        matches.append(rooms[i].found);
        if (rooms[i].long_candidate != SIZE_MAX) {
            progress.next_candidate = rooms[i].long_candidate;
            const Match m = MatchList::Reader(progress.candidates, progress.next_candidate).match();
            progress.long_line = long_line(m.line, m.offset);
            break;
        }
    }
    let_go_of_long_lines(rooms);
}

void scan_round(SearchProgress& progress, MatchList& matches, std::string_view bytes,
                std::size_t scan_end, WorkPool& pool, std::size_t per_task, std::size_t tasks) {
    const std::size_t first = progress.frontier;
    const std::size_t left = scan_end - first;
    tasks = std::max<std::size_t>(1, std::min(tasks, (left + per_task - 1) / per_task));
    per_task = (std::min(left, tasks * per_task) + tasks - 1) / tasks;
    const std::size_t end = std::min(scan_end, first + tasks * per_task);
    const std::string_view lines = bytes.substr(0, scan_end);
    std::vector<ScanRoom>& rooms = rooms_for(progress, tasks);
    pool.run(tasks, [&](std::size_t i) {
        const std::size_t from = std::min(first + i * per_task, end);
        PartScanner(progress.plan, lines)
            .scan(from, std::min(from + per_task, end), rooms[i].part, rooms[i].scratch);
    });
    for (std::size_t i = 0; i < tasks; ++i) {
        if (!append_part(progress, matches, rooms[i].part, lines, rooms[0].scratch)) {
            let_go_of_long_lines(rooms);
            return;
        }
    }
    progress.frontier = end;
    // The rest of a line decided as a whole is not looked at again.
    if (progress.decided_line == progress.frontier_line)
        progress.frontier = std::max(end, progress.decided_line_end);
    let_go_of_long_lines(rooms);
}

}  // namespace vurn
