#include "interaction/search_long_line.hpp"

#include <algorithm>

#include "platform/byte_scan.hpp"

namespace vurn {

namespace {

// Bytes lowered at a time: the room for their lower forms stays small
// whatever a slice takes.
constexpr std::size_t k_piece = std::size_t{64} << 10;
// Finding the "\n" reads bytes far faster than lowering them.
constexpr std::size_t k_find_speedup = 8;

void decide(LongLine& line, bool matched) {
    line.decided = true;
    line.matched = matched;
    line.lowered.clear();
    line.lowered.shrink_to_fit();
}

std::size_t find_end(LongLine& line, std::string_view bytes, std::size_t most) {
    const std::size_t from = line.newline;
    const std::size_t to =
        most > (bytes.size() - from) / k_find_speedup ? bytes.size() : from + most * k_find_speedup;
    line.newline = find_newline(bytes, from, to);
    line.end_found = line.newline < to || to == bytes.size();
    return (line.newline - from) / k_find_speedup + 1;
}

// Lowers one piece and looks for the query in it; true when found.
bool lower_piece(LongLine& line, const std::u32string& query, std::string_view text,
                 std::size_t most, bool& done) {
    done = lower_some(text, line.lowering, most, line.lowered);
    if (std::u32string_view(line.lowered).find(query) != std::u32string_view::npos) return true;
    const std::size_t keep = std::min(line.lowered.size(), query.size() - 1);
    line.lowered.erase(0, line.lowered.size() - keep);
    return false;
}

}  // namespace

LongLine long_line(std::size_t line, std::size_t start) {
    LongLine l;
    l.line = line;
    l.start = start;
    l.newline = start;
    return l;
}

std::size_t advance(LongLine& line, const QueryPlan& plan, std::string_view bytes,
                    std::size_t most) {
    if (line.decided) return 0;
    if (plan.kind == QueryPlan::Kind::Every || plan.kind == QueryPlan::Kind::Never) {
        decide(line, plan.kind == QueryPlan::Kind::Every);
        return 1;
    }
    std::size_t looked = 0;
    if (!line.end_found) {
        // A call that looks for the end lowers nothing, so that the time of
        // a call that lowers tells what lowering takes.
        return find_end(line, bytes, most);
    }
    const std::string_view text =
        bytes.substr(line.start, line_text_end(bytes, line.start, line.newline) - line.start);
    const std::u32string& query = plan.query.lowered;
    while (looked < most) {
        const std::size_t before = line.lowering.pos;
        bool done = false;
        const std::size_t piece = std::min(k_piece, most - looked);
        if (lower_piece(line, query, text, piece, done)) {
            decide(line, true);
            break;
        }
        if (done) {
            decide(line, false);
            break;
        }
        looked += std::max<std::size_t>(line.lowering.pos - before, piece);
    }
    return std::max<std::size_t>(looked, 1);
}

}  // namespace vurn
