#include "platform/byte_scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vurn {

namespace {

constexpr std::size_t npos = std::string_view::npos;

const unsigned char* bytes_of(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Bit j: byte p[j] is a "\n", or is above 0x7F; for 16 bytes at once.
#if defined(__SSE2__)
unsigned newline_bits(const unsigned char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
}
unsigned high_bits(const unsigned char* p) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
#else
unsigned newline_bits(const unsigned char* p) {
    unsigned bits = 0;
    for (unsigned j = 0; j < 16; ++j) bits |= static_cast<unsigned>(p[j] == '\n') << j;
    return bits;
}
unsigned high_bits(const unsigned char* p) {
    unsigned bits = 0;
    for (unsigned j = 0; j < 16; ++j) bits |= static_cast<unsigned>(p[j] >> 7) << j;
    return bits;
}
#endif

template <class Bits>
std::uint64_t bits64(const unsigned char* p, Bits bits) {
    return std::uint64_t{bits(p)} | std::uint64_t{bits(p + 16)} << 16 |
           std::uint64_t{bits(p + 32)} << 32 | std::uint64_t{bits(p + 48)} << 48;
}

// The bits of [pos, to), fewer than 16 bytes, from bit 0 on: read as the 16
// bytes that end at `to` when there are that many, so nothing past `to` is
// read.
template <class Bits>
unsigned tail_bits(const unsigned char* p, std::size_t pos, std::size_t to, Bits bits) {
    if (to >= 16) return bits(p + to - 16) >> (16 - (to - pos));
    unsigned char block[16] = {};
    for (std::size_t i = pos; i < to; ++i) block[i - pos] = p[i];
    return bits(block) & ((1u << (to - pos)) - 1);
}

// Where the first byte of [from, to) with its bit set is, or npos.
template <class Bits>
std::size_t find_bit(const unsigned char* p, std::size_t from, std::size_t to, Bits bits) {
    std::size_t pos = from;
    for (; pos + 64 <= to; pos += 64) {
        const std::uint64_t found = bits64(p + pos, bits);
        if (found != 0) return pos + static_cast<std::size_t>(__builtin_ctzll(found));
    }
    for (; pos + 16 <= to; pos += 16) {
        const unsigned found = bits(p + pos);
        if (found != 0) return pos + static_cast<std::size_t>(__builtin_ctz(found));
    }
    if (pos >= to) return npos;
    const unsigned found = tail_bits(p, pos, to, bits);
    return found != 0 ? pos + static_cast<std::size_t>(__builtin_ctz(found)) : npos;
}

bool folded_equal(const unsigned char* p, std::string_view lowered) {
    for (std::size_t j = 0; j < lowered.size(); ++j) {
        if (fold_ascii(p[j]) != static_cast<unsigned char>(lowered[j])) return false;
    }
    return true;
}

struct Anchors {
    const unsigned char* p;
    std::size_t a0, a1, a2;
    unsigned char w0, w1, w2;
    unsigned char f0, f1, f2;
    bool at(std::size_t i) const {
        return ((p[i + a0] | f0) == w0) & ((p[i + a1] | f1) == w1) & ((p[i + a2] | f2) == w2);
    }
};

Anchors anchors_of(const unsigned char* p, const FoldedNeedle& needle) {
    return {p,
            needle.at[0],
            needle.at[1],
            needle.at[2],
            needle.want[0],
            needle.want[1],
            needle.want[2],
            needle.fold[0],
            needle.fold[1],
            needle.fold[2]};
}

#if defined(__SSE2__)
// Bit j: the candidate at i + j has the anchor byte at `at`; 16 at once.
unsigned anchor_bits(const Anchors& a, std::size_t i, std::size_t at, unsigned char fold,
                     unsigned char want) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.p + i + at));
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(static_cast<char>(fold)));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(want)))));
}

// The anchors that differ: one for a needle of one byte, two for two.
template <int Count>
unsigned candidate_bits(const Anchors& a, std::size_t i) {
    unsigned bits = anchor_bits(a, i, a.a0, a.f0, a.w0);
    if constexpr (Count > 1) bits &= anchor_bits(a, i, a.a2, a.f2, a.w2);
    if constexpr (Count > 2) bits &= anchor_bits(a, i, a.a1, a.f1, a.w1);
    return bits;
}

// Candidates in blocks of 32 while every byte the anchors read lies in the
// hay; returns a hit, or npos with `i` where the blocks stopped.
template <int Count>
std::size_t find_in_blocks_of(const Anchors& a, std::string_view lowered, std::size_t& i,
                              std::size_t starts_end) {
    constexpr std::size_t step = 32;
    for (; i + step <= starts_end; i += step) {
        const unsigned low = candidate_bits<Count>(a, i);
        const unsigned high = candidate_bits<Count>(a, i + 16);
        for (unsigned bits = low | (high << 16); bits != 0; bits &= bits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
            if (Count == 1 || folded_equal(a.p + at, lowered)) return at;
        }
    }
    return npos;
}

std::size_t find_in_blocks(const Anchors& a, std::string_view lowered, std::size_t& i,
                           std::size_t starts_end) {
    if (lowered.size() == 1) return find_in_blocks_of<1>(a, lowered, i, starts_end);
    if (lowered.size() == 2) return find_in_blocks_of<2>(a, lowered, i, starts_end);
    return find_in_blocks_of<3>(a, lowered, i, starts_end);
}
#else
// Blocks of 64 candidates tested for the anchors without early exit, so
// that the compiler vectorises the common case of a block without any.
constexpr std::size_t k_block = 64;
std::size_t find_in_blocks(const Anchors& a, std::string_view lowered, std::size_t& i,
                           std::size_t starts_end) {
    for (; i + k_block <= starts_end; i += k_block) {
        unsigned char any = 0;
        for (std::size_t j = 0; j < k_block; ++j) any |= a.at(i + j);
        if (!any) continue;
        for (std::size_t j = i; j < i + k_block; ++j) {
            if (a.at(j) && folded_equal(a.p + j, lowered)) return j;
        }
    }
    return npos;
}
#endif

}  // namespace

std::size_t find_newline(std::string_view bytes, std::size_t from, std::size_t to) {
    // Most lines are short: a few vector compares are quicker than memchr's
    // set-up.
    if (from >= to) return to;
    const unsigned char* p = bytes_of(bytes);
    const std::size_t quick = to - from > 64 ? from + 64 : to;
    const std::size_t found = find_bit(p, from, quick, newline_bits);
    if (found != npos) return found;
    if (quick == to) return to;
    const void* newline = std::memchr(p + quick, '\n', to - quick);
    return newline ? static_cast<std::size_t>(static_cast<const unsigned char*>(newline) - p) : to;
}

// Sixty-four bytes at a time; only a block with a "\n" in it is looked at
// further.
NewlineScan scan_newlines(std::string_view bytes, std::size_t from, std::size_t to,
                          std::size_t most) {
    const unsigned char* p = bytes_of(bytes);
    NewlineScan scan;
    // Takes in the "\n" of a block, bit 0 at `base`; true at the most-th.
    const auto take = [&](std::uint64_t found, std::size_t base) {
        const auto n = static_cast<std::size_t>(__builtin_popcountll(found));
        if (scan.count + n >= most) {
            for (std::size_t skip = most - scan.count - 1; skip > 0; --skip) found &= found - 1;
            scan.last = base + static_cast<std::size_t>(__builtin_ctzll(found));
            scan.count = most;
            return true;
        }
        scan.count += n;
        scan.last = base + 63 - static_cast<std::size_t>(__builtin_clzll(found));
        return false;
    };
    std::size_t pos = from;
    for (; pos + 64 <= to; pos += 64) {
        const std::uint64_t found = bits64(p + pos, newline_bits);
        if (found != 0 && take(found, pos)) return scan;
    }
    for (; pos + 16 <= to; pos += 16) {
        const unsigned found = newline_bits(p + pos);
        if (found != 0 && take(found, pos)) return scan;
    }
    if (pos < to) {
        const unsigned found = tail_bits(p, pos, to, newline_bits);
        if (found != 0) take(found, pos);
    }
    return scan;
}

bool holds_non_ascii(std::string_view bytes) {
    return find_non_ascii(bytes, 0, bytes.size()) < bytes.size();
}

std::size_t find_non_ascii(std::string_view bytes, std::size_t from, std::size_t to) {
    const std::size_t found = find_bit(bytes_of(bytes), from, to, high_bits);
    return found == npos ? to : found;
}

FoldedNeedle folded_needle(std::string_view lowered) {
    FoldedNeedle needle;
    needle.text = std::string(lowered);
    const std::size_t at[3] = {0, lowered.size() / 2, lowered.size() - 1};
    for (int k = 0; k < 3; ++k) {
        const auto b = static_cast<unsigned char>(lowered[at[k]]);
        needle.at[k] = at[k];
        needle.want[k] = b;
        needle.fold[k] = b >= 'a' && b <= 'z' ? 0x20 : 0;
    }
    return needle;
}

std::size_t find_folded(std::string_view hay, std::size_t from, std::size_t starts_end,
                        const FoldedNeedle& needle) {
    const std::size_t k = needle.text.size();
    if (hay.size() < k) return npos;
    starts_end = starts_end < hay.size() - k + 1 ? starts_end : hay.size() - k + 1;
    if (from >= starts_end) return npos;
    const Anchors anchors = anchors_of(bytes_of(hay), needle);
    std::size_t i = from;
    const std::size_t hit = find_in_blocks(anchors, needle.text, i, starts_end);
    if (hit != npos) return hit;
    for (; i < starts_end; ++i) {
        if (anchors.at(i) && folded_equal(anchors.p + i, needle.text)) return i;
    }
    return npos;
}

}  // namespace vurn
