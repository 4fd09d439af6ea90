#include "interaction/line_scan.hpp"

#include <numeric>

#include "interaction/search_long_line.hpp"
#include "platform/byte_scan.hpp"

namespace vurn {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// Where a line starts, when that is before the part.
constexpr std::size_t unknown = npos;
// Bytes looked at for candidates before their "\n" are counted: small
// enough to stay in the first-level cache.
constexpr std::size_t k_window = 16 * 1024;

// The lines as the scan goes: the line that holds byte `counted`, and where
// it starts.
struct LineCount {
    std::string_view bytes;
    PartMatches& out;
    std::size_t counted;
    std::size_t start;
    std::size_t line = 0;

    void count_to(std::size_t pos) {
        const NewlineScan scan = scan_newlines(bytes, counted, pos);
        if (scan.count > 0) passed(scan.count, scan.last);
        counted = pos;
    }
    // Past the "\n" at `newline`, the first one from `counted` on.
    void pass_newline(std::size_t newline) {
        passed(1, newline);
        counted = newline + 1;
    }
    void passed(std::size_t count, std::size_t last) {
        line += count;
        start = last + 1;
        out.newlines += count;
        out.last_newline = last;
    }
    void record() {
        if (start == unknown) {
            out.first_line_matches = true;
        } else {
            out.lines.push_back({line, start});
        }
    }
};

// Whether a hit of an ASCII plan's query at `hit` is a match by itself: it
// is unless its last byte is a "\r" that goes with the "\n" after it.
bool plain_hit(const QueryPlan& plan, std::string_view bytes, std::size_t hit) {
    const std::string& text = plan.needles.front().text;
    const std::size_t end = hit + text.size();
    return !(text.back() == '\r' && end < bytes.size() && bytes[end] == '\n');
}

}  // namespace

std::size_t decide_line(const QueryPlan& plan, std::string_view bytes, std::size_t start,
                        std::size_t from, LowerScratch& scratch, bool& matched) {
    const std::size_t reach = std::min(bytes.size(), start + k_long_line + 1);
    const std::size_t newline = find_newline(bytes, from, reach);
    if (newline - start > k_long_line) return SIZE_MAX;
    matched = line_matches(plan, bytes.substr(start, line_text_end(bytes, start, newline) - start),
                           scratch);
    return newline;
}

PartScanner::PartScanner(const QueryPlan& plan, std::string_view bytes)
    : plan_(plan), bytes_(bytes), needles_found_(plan.needles.size()) {
    for (const FoldedNeedle& needle : plan.needles) {
        non_ascii_needles_ |= static_cast<unsigned char>(needle.text.front()) >= 0x80;
    }
}

std::size_t PartScanner::first_non_ascii(std::size_t pos, std::size_t window_end) {
    Found& f = non_ascii_found_;
    if (!f.holds(pos, window_end)) {
        const std::size_t at = find_non_ascii(bytes_, pos, window_end);
        f = {pos, window_end, at < window_end ? at : npos};
    }
    return f.hit;
}

// A needle that starts above ASCII starts at a byte above ASCII, so it is
// looked for only from the first one on. Each needle's hit is kept for the
// rest of the window.
std::size_t PartScanner::next_candidate(std::size_t pos, std::size_t window_end,
                                        std::size_t& which) {
    const std::vector<FoldedNeedle>& needles = plan_.needles;
    if (needles.empty()) return first_non_ascii(pos, window_end);
    if (needles.size() == 1 && !non_ascii_needles_) {
        which = 0;
        return find_folded(bytes_, pos, window_end, needles[0]);
    }
    const std::size_t non_ascii = non_ascii_needles_ ? first_non_ascii(pos, window_end) : npos;
    std::size_t best = npos;
    for (std::size_t i = 0; i < needles.size(); ++i) {
        const bool above_ascii = static_cast<unsigned char>(needles[i].text.front()) >= 0x80;
        if (above_ascii && non_ascii == npos) continue;
        Found& f = needles_found_[i];
        if (!f.holds(pos, window_end)) {
            const std::size_t from = above_ascii ? non_ascii : pos;
            f = {pos, window_end, find_folded(bytes_, from, window_end, needles[i])};
        }
        if (f.hit < best) {
            best = f.hit;
            which = i;
        }
    }
    return best;
}

void PartScanner::scan(std::size_t from, std::size_t to, PartMatches& out, LowerScratch& scratch) {
    out.first_line_matches = false;
    out.first_line_undecided = false;
    out.lines.clear();
    out.newlines = 0;
    out.last_newline = 0;
    out.decided_line_end = 0;
    out.long_line = false;
    const std::string_view bytes = bytes_;
    const QueryPlan& plan = plan_;
    const bool at_line_start = from == 0 || bytes[from - 1] == '\n';
    LineCount count{bytes, out, from, at_line_start ? from : unknown};
    if (plan.kind == QueryPlan::Kind::Never || plan.kind == QueryPlan::Kind::Every) {
        count.count_to(to);
        return;
    }
    for (std::size_t pos = from; pos < to;) {
        const std::size_t window_end = std::min(to, (pos / k_window + 1) * k_window);
        std::size_t which = 0;
        const std::size_t hit = next_candidate(pos, window_end, which);
        if (hit == npos) {
            count.count_to(window_end);
            pos = window_end;
            continue;
        }
        count.count_to(hit);
        bool matched =
            plan.kind == QueryPlan::Kind::Ascii && which == 0 && plain_hit(plan, bytes, hit);
        std::size_t newline = 0;
        if (matched) {
            newline = find_newline(bytes, hit + plan.needles.front().text.size(), to);
        } else if (count.start == unknown) {
            // The line may span many parts: the merge decides it once.
            out.first_line_undecided = true;
            newline = find_newline(bytes, hit, to);
        } else {
            newline = decide_line(plan, bytes, count.start, hit, scratch, matched);
            if (newline == SIZE_MAX) {
                // Nothing after the long line's start is counted.
                out.long_line = true;
                return;
            }
            if (newline >= to) out.decided_line_end = newline;
        }
        if (matched) count.record();
        if (newline >= to) {
            // The rest of the part is in this line: no "\n" left to count.
            count.counted = to;
            break;
        }
        count.pass_newline(newline);
        pos = newline + 1;
    }
    count.count_to(to);
}

std::vector<std::size_t> matching_lines(std::string_view bytes, const LineIndex& index,
                                        const Query& query) {
    // Only what the index has taken in is searched.
    bytes = bytes.substr(0, index.indexed_bytes());
    if (query.lowered.empty()) {
        std::vector<std::size_t> all(index.line_count());
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }
    const QueryPlan plan = plan_query(query, bytes);
    PartScanner scanner(plan, bytes);
    PartMatches part;
    LowerScratch scratch;
    std::vector<std::size_t> found;
    // A long line stops the scan; it is decided whole, and the scan goes on
    // from its "\n", in the long line again (line 0 of that part).
    std::size_t line = 0;
    for (std::size_t from = 0;;) {
        scanner.scan(from, bytes.size(), part, scratch);
        for (const std::size_t l : lines_of(part.lines)) found.push_back(line + l);
        line += part.newlines;
        if (!part.long_line) return found;
        LongLine long_one = long_line(line, part.newlines > 0 ? part.last_newline + 1 : from);
        while (!long_one.decided) advance(long_one, plan, bytes, SIZE_MAX);
        if (long_one.matched) found.push_back(line);
        if (long_one.newline >= bytes.size()) return found;
        from = long_one.newline;
    }
}

}  // namespace vurn
