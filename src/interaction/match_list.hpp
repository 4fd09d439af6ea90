// The matching lines of a search, kept small however many there are: each
// match is its line and the byte offset where that line starts, stored as
// the step from the match before, in variable-length integers (one or two
// bytes each for lines close together). Matches that take the same step as
// the one before, as every line of a text of equal lines does, share an
// entry that counts them, so that a query matching every line of
// `yes` output costs next to nothing. A mark holds a match in full after
// every k_mark_every entries (and the count of a run that began at the last
// of them), so the match at any position is found by decoding at most
// k_mark_every + 1 entries; a long list appended keeps its own marks, so
// that appending it copies its bytes.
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
  private:
    // Where a reading stands: on the match at a position, inside an entry.
    struct Cursor {
        std::size_t mark = 0;  // the last mark at or before the position
        std::size_t at = 0;    // the byte after the entry holding the match
        Match match;
        Match step;               // that entry's step
        std::size_t left = 0;     // how many matches of the entry come after
        std::size_t entry = 0;    // where that entry starts
        std::size_t entries = 0;  // entries from the mark to that one, itself included
    };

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
        const Match& match() const { return cursor_.match; }
        void next();

      private:
        const MatchList* list_;
        std::size_t position_;
        Cursor cursor_;  // on the match at position_
    };

    std::size_t memory_bytes() const;
    bool operator==(const MatchList& other) const;

  private:
    struct Mark {
        std::size_t position;
        Match match;     // the match at `position`, in full
        std::size_t at;  // where the entries after it start
    };
    // The last mark at or before `position`.
    std::size_t mark_of(std::size_t position) const;
    Cursor seek(std::size_t position) const;
    // Writes the repeats entry at last_at_ again, with `repeats`.
    void rewrite_repeats(std::size_t repeats);
    // The state of the last entry, found again after it changed.
    void find_last();

    std::vector<std::uint8_t> deltas_;
    std::vector<Mark> marks_;
    std::size_t count_ = 0;
    Match last_;
    // The last entry, which a match of the same step extends: where it
    // starts, the step of its matches, and its count when it is one of
    // repeats (0 for a step). None while the last match is a mark.
    bool run_open_ = false;
    std::size_t last_at_ = 0;
    Match last_step_;
    std::size_t last_repeats_ = 0;
    std::size_t entries_since_mark_ = 0;
    bool has_offsets_ = true;
};

// The lines of the list, in order.
std::vector<std::size_t> lines_of(const MatchList& list);

}  // namespace vurn
