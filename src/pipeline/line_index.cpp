/*
 * Indexes a growing byte stream by line and answers where lines start and end. extend() scans only
 * new bytes and records checkpoints in two parallel PackedValues lists, one of line numbers and
 * one of offsets. A lookup binary-searches one of these lists for a stretch, counts newlines
 * inside it to reach the line's start, and leaves finish() to work out the rest of the LineSpan.
 * The index keeps no bytes itself, so lookups must be given the stream that extend() took in, and
 * need at least one byte indexed first.
 */
#include "pipeline/line_index.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include "platform/byte_scan.hpp"

namespace vurn {

namespace {

// Counts up from 1, atomically, so indexes made on different threads never share a number.
std::uint64_t new_identity() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

// The upper half is written only when it changes. Pushing 5 and then 2^32 + 7 stores the low
// halves 5 and 7 and one run {1, 1}.
void push_value(PackedValues& values, std::uint64_t value) {
    const auto high = static_cast<std::uint32_t>(value >> 32);
    const std::uint32_t current = values.high.empty() ? 0 : values.high.back().high;
    // Must precede the push to `low`: its size is still the position the new value will take.
    if (high != current) values.high.push_back({values.low.size(), high});
    values.low.push_back(static_cast<std::uint32_t>(value));
}

std::uint64_t value_at(const PackedValues& values, std::size_t i) {
    const std::uint64_t low = values.low[i];
    if (values.high.empty()) return low;
    // Finds the first run that starts after `i`; the run before it is the one that covers `i`.
    const auto run = std::upper_bound(values.high.begin(), values.high.end(), i,
                                      [](std::size_t k, const auto& r) { return k < r.first; });
    // Positions ahead of the first run have an upper half of zero, for which no run is recorded.
    if (run == values.high.begin()) return low;
    return (std::uint64_t{std::prev(run)->high} << 32) | low;
}

std::size_t value_count(const PackedValues& values) { return values.low.size(); }

std::size_t last_not_above(const PackedValues& values, std::uint64_t target) {
    std::size_t first_above = 0;
    if (values.high.empty()) {
        // With no runs each value fits in 32 bits, so such a target is above them all.
        if (target > std::numeric_limits<std::uint32_t>::max()) {
            first_above = values.low.size();
        } else {
            first_above = static_cast<std::size_t>(
                std::upper_bound(values.low.begin(), values.low.end(), target) -
                values.low.begin());
        }
    } else {
        // Once upper halves differ, `low` alone need not ascend, so the search compares whole
        // values. Everything before `lo` is at or below the target, everything from `hi` on is
        // above it.
        std::size_t lo = 0;
        std::size_t hi = values.low.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (value_at(values, mid) <= target) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        first_above = lo;
    }
    // For the values 0, 4096, 8192 and target 5000, first_above is 2 and the answer is 1.
    return first_above == 0 ? values.low.size() : first_above - 1;
}

LineIndex build_line_index(std::string_view bytes) {
    LineIndex index;
    index.extend(bytes);
    return index;
}

std::string_view text_of(std::string_view bytes, const LineSpan& span) {
    return bytes.substr(span.start, span.end - span.start);
}

LineIndex::LineIndex() : identity_(new_identity()) {}

LineIndex::LineIndex(const LineIndex& other)
    : checkpoint_lines_(other.checkpoint_lines_),
      checkpoint_offsets_(other.checkpoint_offsets_),
      indexed_(other.indexed_),
      ended_(other.ended_),
      last_start_(other.last_start_),
      identity_(new_identity()) {}

LineIndex& LineIndex::operator=(const LineIndex& other) {
    // Self-assignment keeps the identity, so what is cached under it stays valid.
    if (this != &other) {
        checkpoint_lines_ = other.checkpoint_lines_;
        checkpoint_offsets_ = other.checkpoint_offsets_;
        indexed_ = other.indexed_;
        ended_ = other.ended_;
        last_start_ = other.last_start_;
        identity_ = new_identity();
    }
    return *this;
}

LineIndex::LineIndex(LineIndex&& other) noexcept
    : checkpoint_lines_(std::move(other.checkpoint_lines_)),
      checkpoint_offsets_(std::move(other.checkpoint_offsets_)),
      indexed_(other.indexed_),
      ended_(other.ended_),
      last_start_(other.last_start_),
      identity_(other.identity_) {
    // Gives the source a fresh identity; otherwise two indexes would answer to the same one.
    other.reset();
}

LineIndex& LineIndex::operator=(LineIndex&& other) noexcept {
    // Without this test a self-move would end in reset() and lose the index.
    if (this != &other) {
        checkpoint_lines_ = std::move(other.checkpoint_lines_);
        checkpoint_offsets_ = std::move(other.checkpoint_offsets_);
        indexed_ = other.indexed_;
        ended_ = other.ended_;
        last_start_ = other.last_start_;
        identity_ = other.identity_;
        other.reset();
    }
    return *this;
}

void LineIndex::reset() {
    // No checkpoint at all until bytes come, so that resetting (and so
    // moving) never allocates.
    checkpoint_lines_ = {};
    checkpoint_offsets_ = {};
    indexed_ = 0;
    ended_ = 0;
    last_start_ = 0;
    identity_ = new_identity();
}

// Counts capacity rather than size, since reserved but unused room is held too.
std::size_t LineIndex::memory_bytes() const {
    std::size_t bytes = sizeof(LineIndex);
    for (const PackedValues* values : {&checkpoint_lines_, &checkpoint_offsets_}) {
        bytes += values->low.capacity() * sizeof(std::uint32_t) +
                 values->high.capacity() * sizeof(PackedValues::HighRun);
    }
    return bytes;
}

// Both lists grow together, so entry k of each describes the same checkpoint.
void LineIndex::add_checkpoint(std::size_t line, std::size_t offset) {
    push_value(checkpoint_lines_, line);
    push_value(checkpoint_offsets_, offset);
}

Checkpoint LineIndex::checkpoint(std::size_t k) const {
    return {static_cast<std::size_t>(value_at(checkpoint_lines_, k)),
            static_cast<std::size_t>(value_at(checkpoint_offsets_, k))};
}

// Checkpoints go at line starts: after k_checkpoint_lines lines, or at the
// moment the scan passes k_checkpoint_bytes after the last one, at the start
// of the line it is in. When that line began at the last checkpoint itself,
// it is a long one and the next checkpoint follows its end. So every stretch
// between two checkpoints is a single line, or fits in k_checkpoint_bytes:
// finding a line or a byte's line never scans more than that.
bool LineIndex::extend(std::string_view bytes, std::size_t budget) {
    if (bytes.size() < indexed_) reset();
    // The budget is capped before it is added, so the default SIZE_MAX cannot overflow the sum.
    const std::size_t end = indexed_ + std::min(budget, bytes.size() - indexed_);
    // The loop reads the last checkpoint, so one has to exist before it starts.
    if (indexed_ < end && checkpoint_count() == 0) add_checkpoint(0, 0);
    std::size_t pos = indexed_;
    while (pos < end) {
        const Checkpoint last = checkpoint(checkpoint_count() - 1);
        const std::size_t stretch_limit = last.offset + k_checkpoint_bytes;
        if (pos >= stretch_limit) {
            // In a line longer than a stretch: only its end matters.
            const std::size_t newline = find_newline(bytes, pos, end);
            // The line is still open: only the position moves, and a later call resumes the search
            // here.
            if (newline == end) {
                pos = end;
                break;
            }
            pos = newline + 1;
            ++ended_;
            last_start_ = pos;
            add_checkpoint(ended_, pos);
            continue;
        }
        const std::size_t limit = std::min(end, stretch_limit);
        const std::size_t due = k_checkpoint_lines - (ended_ - last.line);
        const NewlineScan scan = scan_newlines(bytes, pos, limit, due);
        ended_ += scan.count;
        if (scan.count > 0) last_start_ = scan.last + 1;
        if (scan.count == due) {
            pos = scan.last + 1;
            add_checkpoint(ended_, pos);
            continue;
        }
        pos = limit;
        // Suppose the last checkpoint is at 0 and the latest newline at 16000. On reaching 16384 a
        // checkpoint goes to 16001, behind `pos`, and the scan goes on from 16384 without
        // rereading. If no line has started since the last checkpoint, none is added and the
        // long-line branch takes over.
        if (pos == stretch_limit && last_start_ > last.offset) add_checkpoint(ended_, last_start_);
    }
    indexed_ = pos;
    return indexed_ == bytes.size();
}

std::size_t LineIndex::checkpoint_of_line(std::size_t line) const {
    return last_not_above(checkpoint_lines_, line);
}

std::size_t LineIndex::checkpoint_of_byte(std::size_t pos) const {
    return last_not_above(checkpoint_offsets_, pos);
}

// Where the stretch after checkpoint `block` ends: the next checkpoint, or
// the end of the bytes taken in.
std::size_t LineIndex::stretch_end(std::size_t block) const {
    return block + 1 < checkpoint_count() ? value_at(checkpoint_offsets_, block + 1) : indexed_;
}

bool LineIndex::single_line_block(std::size_t block) const {
    const std::size_t first = value_at(checkpoint_lines_, block);
    if (block + 1 < checkpoint_count()) return value_at(checkpoint_lines_, block + 1) == first + 1;
    // The final stretch has no following checkpoint to compare with. It may also be empty, when
    // its checkpoint sits right after the last newline taken in.
    return line_count() <= first + 1;
}

LineSpan LineIndex::finish(std::string_view bytes, std::size_t line, std::size_t start,
                           std::size_t block) const {
    // Starts out as an open line: `end` and `next` are equal, which next_span() reads as having no
    // newline yet.
    LineSpan span{line, start, indexed_, indexed_, block};
    if (line == ended_) return span;  // the last line, with no "\n" yet
    const std::size_t limit = stretch_end(block);
    // A line alone in its stretch ends where the stretch does: a long line
    // is not scanned for its end.
    const bool alone = start == value_at(checkpoint_offsets_, block) &&
                       block + 1 < checkpoint_count() && single_line_block(block);
    // The next checkpoint lies just past the newline, so a stretch from 0 to 50001 has it at
    // 50000.
    const std::size_t newline = alone ? limit - 1 : find_newline(bytes, start, limit);
    span.next = newline + 1;
    span.end = line_text_end(bytes, start, newline);
    return span;
}

LineSpan LineIndex::span(std::string_view bytes, std::size_t line) const {
    const std::size_t block = checkpoint_of_line(line);
    // The open line's start is already stored, so no scan is needed.
    if (line == ended_) return finish(bytes, line, last_start_, block);
    const Checkpoint from = checkpoint(block);
    std::size_t start = from.offset;
    if (line > from.line) {
        start = scan_newlines(bytes, from.offset, stretch_end(block), line - from.line).last + 1;
    }
    return finish(bytes, line, start, block);
}

LineSpan LineIndex::span(std::string_view bytes, std::size_t line, const LineSpan& from) const {
    const std::size_t block = checkpoint_of_line(line);
    // A span from another stretch or a later line cannot be walked on from, so the search restarts
    // at the checkpoint.
    if (from.block != block || from.line > line) return span(bytes, line);
    std::size_t start = from.start;
    if (line > from.line) {
        start = scan_newlines(bytes, from.start, stretch_end(block), line - from.line).last + 1;
    }
    return finish(bytes, line, start, block);
}

LineSpan LineIndex::next_span(std::string_view bytes, const LineSpan& span) const {
    // A span taken while its line had no "\n" yet knows no next line.
    if (span.next == span.end) return this->span(bytes, span.line + 1);
    std::size_t block = span.block;
    // The next line may open the next stretch. Keeping the old block would make finish() look for
    // its end in a stretch that stops at its start.
    if (block + 1 < checkpoint_count() && value_at(checkpoint_offsets_, block + 1) == span.next) {
        ++block;
    }
    return finish(bytes, span.line + 1, span.next, block);
}

LineSpan LineIndex::span_of_byte(std::string_view bytes, std::size_t pos,
                                 const LineSpan& from) const {
    const std::size_t block = checkpoint_of_byte(pos);
    const Checkpoint at = checkpoint(block);
    // Whatever `pos` is, the answer is the checkpoint's line, so a long line is not scanned up to
    // it.
    if (single_line_block(block)) return finish(bytes, at.line, at.offset, block);
    const bool walk_on = from.block == block && from.start <= pos && from.start >= at.offset;
    const std::size_t base_line = walk_on ? from.line : at.line;
    const std::size_t base = walk_on ? from.start : at.offset;
    const NewlineScan scan = scan_newlines(bytes, base, pos, SIZE_MAX);
    return finish(bytes, base_line + scan.count, scan.count > 0 ? scan.last + 1 : base, block);
}

std::size_t LineIndex::line_start(std::string_view bytes, std::size_t line) const {
    return span(bytes, line).start;
}

std::string_view LineIndex::line_bytes(std::string_view bytes, std::size_t line) const {
    return text_of(bytes, span(bytes, line));
}

// Builds the whole span, including the search for the line's end, so a caller that also needs the
// bounds does better to call span_of_byte() once.
std::size_t LineIndex::line_of_byte(std::string_view bytes, std::size_t pos,
                                    const LineSpan& from) const {
    return span_of_byte(bytes, pos, from).line;
}

}  // namespace vurn
