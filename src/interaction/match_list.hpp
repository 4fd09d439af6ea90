// The matching lines of a search, kept small however many there are: each
// match is its line and the byte offset where that line starts, stored as
// the differences to the match before, in variable-length integers (one or
// two bytes each for lines close together). A mark at least every
// k_mark_every matches holds the values in full, so the match at any
// position is found by decoding fewer than that many; a long list appended
// keeps its own marks, so that appending it copies its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vurn {

struct Match {
    std::size_t line = 0;
    std::size_t offset = 0;  // where the line starts in its stream
    bool operator==(const Match&) const = default;
};

class MatchList {
  public:
    static constexpr std::size_t k_mark_every = 64;

    MatchList() = default;
    // Lines alone, as a test or a caller that knows no offsets gives them:
    // such a list is never searched again (see has_offsets).
    MatchList(std::initializer_list<std::size_t> lines);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Whether every match came with the offset of its line.
    bool has_offsets() const { return has_offsets_; }

    // Matches go in ascending order of lines, each line at most once.
    void push_back(const Match& match);
    // Appends every match of `other` with its line moved on by `line_shift`;
    // they must all come after the last one here.
    void append(const MatchList& other, std::size_t line_shift = 0);
    // Room for about `matches` matches in all, as dense as those so far.
    void reserve(std::size_t matches);
    // Removes the last match; the list must not be empty.
    void pop_back();
    // Empties the list; its room stays for the matches to come.
    void clear();

    // The match at `position` (below size()).
    Match at(std::size_t position) const;
    std::size_t line(std::size_t position) const { return at(position).line; }
    const Match& back() const { return last_; }

    // Reads the matches in order from `position` on.
    class Reader {
      public:
        Reader(const MatchList& list, std::size_t position);
        bool done() const { return position_ >= list_->count_; }
        std::size_t position() const { return position_; }
        // The current match; the reader must not be done.
        const Match& match() const { return current_; }
        void next();

      private:
        const MatchList* list_;
        std::size_t position_;
        std::size_t mark_;  // the last mark at or before position_
        std::size_t at_;    // the byte after the current match's encoding
        Match current_;
    };

    std::size_t memory_bytes() const;
    bool operator==(const MatchList& other) const;

  private:
    struct Mark {
        std::size_t position;
        Match match;     // the match at `position`, in full
        std::size_t at;  // where the encoding after it starts
    };
    // The last mark at or before `position`.
    std::size_t mark_of(std::size_t position) const;
    // The match at `position` and where its encoding starts.
    Match decode_to(std::size_t position, std::size_t& start) const;

    std::vector<std::uint8_t> deltas_;
    std::vector<Mark> marks_;
    std::size_t count_ = 0;
    Match last_;
    std::size_t last_at_ = 0;  // where the last match's encoding starts
    bool has_offsets_ = true;
};

// The lines of the list, in order.
std::vector<std::size_t> lines_of(const MatchList& list);
std::string to_string(const MatchList& list);

}  // namespace vurn
