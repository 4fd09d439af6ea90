// Index of the lines of one captured stream, kept small whatever the shape
// of its lines: a checkpoint (line number, byte offset of its start) every
// few thousand lines or few KiB, and the number of lines. Where any line
// starts and ends is found from the nearest checkpoint by scanning the bytes
// after it, within one checkpoint's stretch. The index grows with the
// stream: it takes in appended bytes without reading the earlier ones again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vurn {

// A list of 64-bit values stored in 32 bits each. `high` records from which
// position on the upper 32 bits take a new value; it stays empty while every
// value is below 2^32, which is all that a stream under 4 GiB ever needs.
struct PackedValues {
    struct HighRun {
        std::size_t first;
        std::uint32_t high;
    };
    std::vector<std::uint32_t> low;
    std::vector<HighRun> high;
};

void push_value(PackedValues& values, std::uint64_t value);
std::uint64_t value_at(const PackedValues& values, std::size_t i);
std::size_t value_count(const PackedValues& values);
// Index of the last value <= target in an ascending list, or value_count when
// the first value is already above it.
std::size_t last_not_above(const PackedValues& values, std::uint64_t target);

// Lines end at each "\n", which is dropped together with a "\r" just before
// it; the text after the last "\n" taken in is a last line (it may still
// grow), and an empty text has none.
struct Checkpoint {
    std::size_t line;
    std::size_t offset;  // where that line starts
};

// One line of the stream as the index found it. Spans serve to walk on to
// the next line, or to a later one, without searching from a checkpoint.
struct LineSpan {
    std::size_t line = 0;
    std::size_t start = 0;  // its first byte
    std::size_t end = 0;    // the end of its text, before its "\n" or "\r\n"
    std::size_t next = 0;   // past its "\n"; `end` for a last line without one
    std::size_t block = 0;  // the checkpoint it lies after (the index's own)
};

// The bytes of a span's text.
std::string_view text_of(std::string_view bytes, const LineSpan& span);

class LineIndex {
  public:
    // A checkpoint follows a line start once this many lines or bytes have
    // passed since the last one.
    static constexpr std::size_t k_checkpoint_lines = 4096;
    static constexpr std::size_t k_checkpoint_bytes = 16 * 1024;

    LineIndex();
    // A copy describes the same bytes but is another index: its identity is
    // new. A move keeps the identity and leaves the source reset.
    LineIndex(const LineIndex& other);
    LineIndex& operator=(const LineIndex& other);
    LineIndex(LineIndex&& other) noexcept;
    LineIndex& operator=(LineIndex&& other) noexcept;

    // Takes in up to `budget` more bytes of `bytes`, the whole stream so far,
    // whose part already taken in must not have changed (a stream shorter
    // than that is taken as new and indexed from its start). Returns whether
    // every byte is taken in.
    bool extend(std::string_view bytes, std::size_t budget = SIZE_MAX);
    // Back to no bytes, with a new identity.
    void reset();

    std::size_t indexed_bytes() const { return indexed_; }
    // The bytes taken in up to and with the last "\n".
    std::size_t ended_bytes() const { return last_start_; }
    std::size_t line_count() const { return ended_ + (last_start_ < indexed_ ? 1 : 0); }
    // New for each index made, copied or reset, and kept while it grows:
    // what is cached about the lines can be keyed on it.
    std::uint64_t identity() const { return identity_; }
    std::size_t memory_bytes() const;

    // Checkpoint 0 is line 0 at byte 0 once there are bytes; none before.
    std::size_t checkpoint_count() const { return value_count(checkpoint_lines_); }
    Checkpoint checkpoint(std::size_t k) const;
    // The last checkpoint at or before `line`; there must be one.
    std::size_t checkpoint_of_line(std::size_t line) const;

    // `bytes` below are those the index took in (or more of the same
    // stream), and `line` is below line_count().
    LineSpan span(std::string_view bytes, std::size_t line) const;
    // The same, walking on from `from` (an earlier line of this index) when
    // that reads less.
    LineSpan span(std::string_view bytes, std::size_t line, const LineSpan& from) const;
    // The line after `span`, which must not be the last one.
    LineSpan next_span(std::string_view bytes, const LineSpan& span) const;
    // The line that byte `pos` (below indexed_bytes()) belongs to; a "\n"
    // belongs to the line it ends. `from` is an earlier answer, starting at
    // or before `pos`: walking forward in order, as a search does, reads each
    // byte about once.
    LineSpan span_of_byte(std::string_view bytes, std::size_t pos, const LineSpan& from = {}) const;

    std::size_t line_start(std::string_view bytes, std::size_t line) const;
    // The bytes of a line without its "\n" or "\r\n".
    std::string_view line_bytes(std::string_view bytes, std::size_t line) const;
    std::size_t line_of_byte(std::string_view bytes, std::size_t pos,
                             const LineSpan& from = {}) const;

  private:
    // The last checkpoint at or before byte `pos`.
    std::size_t checkpoint_of_byte(std::size_t pos) const;
    std::size_t stretch_end(std::size_t block) const;
    // Whether the stretch after checkpoint `block` holds a single line.
    bool single_line_block(std::size_t block) const;
    // The span of `line`, which starts at `start` after checkpoint `block`.
    LineSpan finish(std::string_view bytes, std::size_t line, std::size_t start,
                    std::size_t block) const;
    void add_checkpoint(std::size_t line, std::size_t offset);

    PackedValues checkpoint_lines_;
    PackedValues checkpoint_offsets_;
    std::size_t indexed_ = 0;     // bytes taken in
    std::size_t ended_ = 0;       // "\n" among them: lines that have ended
    std::size_t last_start_ = 0;  // where the line after the last "\n" starts
    std::uint64_t identity_;
};

// An index that has taken in all of `bytes`.
LineIndex build_line_index(std::string_view bytes);

}  // namespace vurn
