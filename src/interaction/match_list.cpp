/*
 * Keeps ascending matches in little room: deltas_ holds the steps from match to match as varints,
 * with equal steps in a row folded into a count, and marks_ holds a whole match now and then to
 * start reading from. push_back extends the end using the last_ fields, run_open_ and
 * entries_since_mark_, which must describe the tail of deltas_; pop_back and append restore them.
 * Reading goes the other way: seek finds the nearest mark and replays entries from there, and
 * Reader walks on from that cursor.
 */
#include "interaction/match_list.hpp"

#include <algorithm>

namespace vurn {

namespace {

// Seven bits a byte, low ones first; the top bit says more follow.
void put_varint(std::vector<std::uint8_t>& out, std::size_t value) {
    // 300 becomes 0xAC 0x02: the low seven bits, 0x2C, with the top bit set, then 300 >> 7 = 2.
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// Has no bounds check: `at` must be at the first byte of a number from put_varint, and is left
// just past its last.
std::size_t get_varint(const std::uint8_t* in, std::size_t& at) {
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = in[at++];
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

// An entry is either a step from the match before, as the line step (never
// 0, since lines ascend) and the offset step, or a 0 and a count of matches
// that each take the step before again.
void put_step(std::vector<std::uint8_t>& out, const Match& step) {
    put_varint(out, step.line);
    put_varint(out, step.offset);
}

void put_repeats(std::vector<std::uint8_t>& out, std::size_t repeats) {
    put_varint(out, 0);
    put_varint(out, repeats);
}

// Reads the entry at `at`: sets `step` to the step its matches take and
// returns how many matches it holds.
std::size_t get_entry(const std::uint8_t* in, std::size_t& at, Match& step) {
    const std::size_t line = get_varint(in, at);
    // `step` is left alone here, so the caller must still hold the step of the entry before.
    if (line == 0) return get_varint(in, at);
    step = {line, get_varint(in, at)};
    return 1;
}

void take_steps(Match& match, const Match& step, std::size_t times) {
    match.line += step.line * times;
    match.offset += step.offset * times;
}

}  // namespace

MatchList::MatchList(std::initializer_list<std::size_t> lines) {
    for (const std::size_t line : lines) push_back({line, 0});
    // The offsets pushed above are only placeholders. Set last, though push_back does not touch
    // the flag.
    has_offsets_ = false;
}

void MatchList::push_back(const Match& match) {
    const Match step{match.line - last_.line, match.offset - last_.offset};
    // Tested before the need for a mark, so a run of equal steps stays one entry however long it
    // gets.
    if (run_open_ && step == last_step_) {
        if (last_repeats_ == 0) {
            last_at_ = deltas_.size();
            ++entries_since_mark_;
        }
        rewrite_repeats(last_repeats_ + 1);
    } else if (marks_.empty() || entries_since_mark_ >= k_mark_every) {
        // The marked match has no entry in deltas_; `at` is where the next one will begin. Closing
        // the run makes that next entry a full step, which a reader starting at the mark needs.
        marks_.push_back({count_, match, deltas_.size()});
        entries_since_mark_ = 0;
        run_open_ = false;
    } else {
        last_at_ = deltas_.size();
        last_step_ = step;
        last_repeats_ = 0;
        put_step(deltas_, step);
        ++entries_since_mark_;
        run_open_ = true;
    }
    last_ = match;
    ++count_;
}

void MatchList::rewrite_repeats(std::size_t repeats) {
    // The entry is cut off and written anew because its length may change: 128 repeats take a byte
    // more than 127. It must be the last entry.
    deltas_.resize(last_at_);
    last_repeats_ = repeats;
    put_repeats(deltas_, repeats);
}

// A short list is pushed match by match, so that the marks stay far apart;
// a long one is copied with its marks.
void MatchList::append(const MatchList& other, std::size_t line_shift) {
    if (other.size() < k_mark_every) {
        for (Reader r(other, 0); !r.done(); r.next())
            push_back({r.match().line + line_shift, r.match().offset});
        has_offsets_ = has_offsets_ && other.has_offsets_;
        return;
    }
    // Steps are relative and the other list begins with a mark, so its bytes are copied unchanged;
    // only the marks need shifting. This size and count_ must be the ones from before the copy.
    const std::size_t byte_shift = deltas_.size();
    deltas_.insert(deltas_.end(), other.deltas_.begin(), other.deltas_.end());
    for (Mark mark : other.marks_) {
        mark.position += count_;
        mark.match.line += line_shift;
        mark.at += byte_shift;
        marks_.push_back(mark);
    }
    count_ += other.count_;
    last_ = {other.last_.line + line_shift, other.last_.offset};
    run_open_ = other.run_open_;
    last_at_ = other.last_at_ + byte_shift;
    last_step_ = other.last_step_;
    last_repeats_ = other.last_repeats_;
    entries_since_mark_ = other.entries_since_mark_;
    has_offsets_ = has_offsets_ && other.has_offsets_;
}

void MatchList::reserve(std::size_t matches) {
    // The room is scaled up from what the matches so far took, so an empty list gives nothing to
    // go by.
    if (count_ == 0 || matches <= count_) return;
    const double scale = static_cast<double>(matches) / static_cast<double>(count_);
    deltas_.reserve(static_cast<std::size_t>(static_cast<double>(deltas_.size()) * scale) + 16);
    marks_.reserve(static_cast<std::size_t>(static_cast<double>(marks_.size()) * scale) + 1);
}

void MatchList::clear() {
    deltas_.clear();
    marks_.clear();
    count_ = 0;
    last_ = {};
    run_open_ = false;
    last_at_ = 0;
    last_step_ = {};
    last_repeats_ = 0;
    entries_since_mark_ = 0;
    has_offsets_ = true;
}

// The list must not be empty. A marked match goes with its mark, a longer run loses one repeat,
// and an entry that holds a single match is cut off whole.
void MatchList::pop_back() {
    --count_;
    if (marks_.back().position == count_) {
        marks_.pop_back();
    } else if (last_repeats_ > 1) {
        rewrite_repeats(last_repeats_ - 1);
        last_.line -= last_step_.line;
        last_.offset -= last_step_.offset;
        return;
    } else {
        deltas_.resize(last_at_);
    }
    find_last();
}

void MatchList::find_last() {
    if (count_ == 0) {
        // clear() sets the flag back to true, so it is carried across.
        const bool offsets = has_offsets_;
        clear();
        has_offsets_ = offsets;
        return;
    }
    const Cursor last = seek(count_ - 1);
    last_ = last.match;
    run_open_ = last.entries > 0;
    last_at_ = last.entry;
    last_step_ = last.step;
    last_repeats_ = 0;
    entries_since_mark_ = last.entries;
    // A first byte of 0 can only be a repeat entry. Its step came from the entry before and is
    // already in last_step_.
    if (run_open_ && deltas_[last_at_] == 0) {
        std::size_t at = last_at_;
        Match step;
        last_repeats_ = get_entry(deltas_.data(), at, step);
    }
}

std::size_t MatchList::mark_of(std::size_t position) const {
    const auto after =
        std::upper_bound(marks_.begin(), marks_.end(), position,
                         [](std::size_t p, const Mark& mark) { return p < mark.position; });
    // With marks at 0, 70 and 150, position 100 finds the one at 150 and steps back to 70. The
    // first mark is at 0, so this cannot wrap in a list that is not empty.
    return static_cast<std::size_t>(after - marks_.begin()) - 1;
}

MatchList::Cursor MatchList::seek(std::size_t position) const {
    Cursor c;
    c.mark = mark_of(position);
    const Mark& mark = marks_[c.mark];
    c.match = mark.match;
    c.at = mark.at;
    for (std::size_t at_position = mark.position; at_position < position;) {
        c.entry = c.at;
        ++c.entries;
        const std::size_t holds = get_entry(deltas_.data(), c.at, c.step);
        // May stop inside a run: after a mark at 0, one step and three repeats, seek(3) takes two
        // of the repeats and leaves one in `left` for Reader::next.
        const std::size_t taken = std::min(holds, position - at_position);
        take_steps(c.match, c.step, taken);
        c.left = holds - taken;
        at_position += taken;
    }
    return c;
}

Match MatchList::at(std::size_t position) const { return seek(position).match; }

MatchList::Reader::Reader(const MatchList& list, std::size_t position)
    : list_(&list), position_(position) {
    if (!done()) cursor_ = list.seek(position);
}

void MatchList::Reader::next() {
    ++position_;
    if (done()) return;
    const std::vector<Mark>& marks = list_->marks_;
    Cursor& c = cursor_;
    if (c.left > 0) {
        // Repeats left over are used up before the next mark is looked at, and the mark before any
        // new entry is read, since a marked match has no entry of its own.
        --c.left;
    } else if (c.mark + 1 < marks.size() && marks[c.mark + 1].position == position_) {
        ++c.mark;
        c.match = marks[c.mark].match;
        c.at = marks[c.mark].at;
        return;
    } else {
        c.left = get_entry(list_->deltas_.data(), c.at, c.step) - 1;
    }
    take_steps(c.match, c.step, 1);
}

std::size_t MatchList::memory_bytes() const {
    return sizeof(MatchList) + deltas_.capacity() + marks_.capacity() * sizeof(Mark);
}

bool MatchList::operator==(const MatchList& other) const {
    // Matches are compared rather than bytes, because a list built by append can have its marks in
    // other places than one pushed match by match.
    if (count_ != other.count_) return false;
    for (Reader a(*this, 0), b(other, 0); !a.done(); a.next(), b.next()) {
        if (a.match() != b.match()) return false;
    }
    return true;
}

std::vector<std::size_t> lines_of(const MatchList& list) {
    std::vector<std::size_t> lines;
    lines.reserve(list.size());
    for (MatchList::Reader r(list, 0); !r.done(); r.next()) lines.push_back(r.match().line);
    return lines;
}

}  // namespace vurn
