#include "interaction/match_list.hpp"

#include <algorithm>

namespace vurn {

namespace {

// Seven bits a byte, low ones first; the top bit says more follow.
void put_varint(std::vector<std::uint8_t>& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

std::size_t get_varint(const std::uint8_t* in, std::size_t& at) {
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = in[at++];
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

void decode_next(const std::uint8_t* in, std::size_t& at, Match& match) {
    match.line += get_varint(in, at);
    match.offset += get_varint(in, at);
}

}  // namespace

MatchList::MatchList(std::initializer_list<std::size_t> lines) {
    for (const std::size_t line : lines) push_back({line, 0});
    has_offsets_ = false;
}

void MatchList::push_back(const Match& match) {
    last_at_ = deltas_.size();
    if (marks_.empty() || count_ - marks_.back().position >= k_mark_every) {
        marks_.push_back({count_, match, deltas_.size()});
    } else {
        put_varint(deltas_, match.line - last_.line);
        put_varint(deltas_, match.offset - last_.offset);
    }
    last_ = match;
    ++count_;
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
    last_at_ = other.last_at_ + byte_shift;
    has_offsets_ = has_offsets_ && other.has_offsets_;
}

void MatchList::reserve(std::size_t matches) {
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
    last_at_ = 0;
    has_offsets_ = true;
}

void MatchList::pop_back() {
    --count_;
    if (marks_.back().position == count_) marks_.pop_back();
    deltas_.resize(last_at_);
    if (count_ == 0) {
        last_ = {};
        last_at_ = 0;
    } else {
        last_ = decode_to(count_ - 1, last_at_);
    }
}

std::size_t MatchList::mark_of(std::size_t position) const {
    const auto after =
        std::upper_bound(marks_.begin(), marks_.end(), position,
                         [](std::size_t p, const Mark& mark) { return p < mark.position; });
    return static_cast<std::size_t>(after - marks_.begin()) - 1;
}

Match MatchList::decode_to(std::size_t position, std::size_t& start) const {
    const Mark& mark = marks_[mark_of(position)];
    Match match = mark.match;
    std::size_t at = mark.at;
    start = at;
    for (std::size_t i = mark.position; i < position; ++i) {
        start = at;
        decode_next(deltas_.data(), at, match);
    }
    return match;
}

Match MatchList::at(std::size_t position) const {
    std::size_t start = 0;
    return decode_to(position, start);
}

MatchList::Reader::Reader(const MatchList& list, std::size_t position)
    : list_(&list), position_(position), mark_(0), at_(0) {
    if (done()) return;
    mark_ = list.mark_of(position);
    const Mark& mark = list.marks_[mark_];
    current_ = mark.match;
    at_ = mark.at;
    for (std::size_t i = mark.position; i < position; ++i)
        decode_next(list.deltas_.data(), at_, current_);
}

void MatchList::Reader::next() {
    ++position_;
    if (done()) return;
    const std::vector<Mark>& marks = list_->marks_;
    if (mark_ + 1 < marks.size() && marks[mark_ + 1].position == position_) {
        ++mark_;
        current_ = marks[mark_].match;
        at_ = marks[mark_].at;
    } else {
        decode_next(list_->deltas_.data(), at_, current_);
    }
}

std::size_t MatchList::memory_bytes() const {
    return sizeof(MatchList) + deltas_.capacity() + marks_.capacity() * sizeof(Mark);
}

bool MatchList::operator==(const MatchList& other) const {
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

std::string to_string(const MatchList& list) {
    std::string text = "{";
    for (MatchList::Reader r(list, 0); !r.done(); r.next()) {
        if (r.position() > 0) text += ", ";
        text += std::to_string(r.match().line) + "@" + std::to_string(r.match().offset);
    }
    return text + "}";
}

}  // namespace vurn
