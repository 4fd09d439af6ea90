// Scanning raw bytes, shared by the line index and the search: "\n" found
// and counted a block at a time, bytes above ASCII, and needles found with
// ASCII letters folded. The loops are plain loops of fixed length over
// blocks, which the compiler turns into vector compares; nothing allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vurn {

// Where the first "\n" of bytes [from, to) is, or `to` when there is none
// (also when `from` is past `to`).
std::size_t find_newline(std::string_view bytes, std::size_t from, std::size_t to);

// Where the text of the line from `start` to `newline` (its "\n", or the end
// of the bytes) ends: before the "\r" of a "\r\n", which the line's text
// does not hold.
inline std::size_t line_text_end(std::string_view bytes, std::size_t start, std::size_t newline) {
    const bool cr = newline < bytes.size() && newline > start && bytes[newline - 1] == '\r';
    return cr ? newline - 1 : newline;
}

struct NewlineScan {
    std::size_t count = 0;
    std::size_t last = 0;  // where the last one counted is, when count > 0
};

// Counts the "\n" of bytes [from, to), stopping at the `most`-th (which is
// then `last`).
NewlineScan scan_newlines(std::string_view bytes, std::size_t from, std::size_t to,
                          std::size_t most = SIZE_MAX);

// Whether any byte is above 0x7F, that is, not ASCII.
bool holds_non_ascii(std::string_view bytes);
// Where the first byte above 0x7F of [from, to) is, or `to`.
std::size_t find_non_ascii(std::string_view bytes, std::size_t from, std::size_t to);

inline unsigned char fold_ascii(unsigned char b) {
    return static_cast<unsigned>(b - 'A') < 26 ? static_cast<unsigned char>(b | 0x20) : b;
}

// Bytes to find with ASCII letters folded (the text is given in lower case),
// located by three anchor bytes (first, middle, last) before the whole
// needle is compared. Bytes above 0x7F are never folded, so a needle of
// UTF-8 for non-ASCII characters is found exactly.
struct FoldedNeedle {
    std::string text;  // lower case, not empty
    std::size_t at[3] = {};
    unsigned char want[3] = {};
    unsigned char fold[3] = {};
};

FoldedNeedle folded_needle(std::string_view lowered);

// The first position p in [from, starts_end) where hay[p, p + size) equals
// the needle with ASCII letters folded, or npos. The needle may run on past
// starts_end, never past the hay.
std::size_t find_folded(std::string_view hay, std::size_t from, std::size_t starts_end,
                        const FoldedNeedle& needle);
inline std::size_t find_folded(std::string_view hay, std::size_t from, const FoldedNeedle& needle) {
    return find_folded(hay, from, hay.size(), needle);
}

}  // namespace vurn
