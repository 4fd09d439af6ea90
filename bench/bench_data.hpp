// Text the benchmarks work on, made here rather than kept in the tree: log-like
// ASCII lines and lines of mixed Greek, accented Latin and ASCII words, with
// about one line in a hundred holding "Error". Deterministic, so every run
// measures the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vurn::bench {

struct GeneratedText {
    std::string bytes;
    std::size_t lines = 0;
    std::size_t error_lines = 0;  // lines containing "error" in any letter case
};

// Lines of about 85 bytes: timestamp, level, worker, message. Stops before the
// line that would pass `size` bytes.
GeneratedText log_text(std::size_t size);

// Lines of mixed scripts, some words in capitals, about 90 bytes each.
GeneratedText mixed_text(std::size_t size);

// Log lines for the search benchmarks: mostly ASCII requests, about one
// line in a hundred a timeout in some letter case (counted as its error
// lines), others that "timed out", and one in twenty with accented
// Latin names and streets (some of them "straße" in some case). Only letters
// whose lower case is one character that maps back are used, so that grep -i
// in a UTF-8 locale agrees on every count.
GeneratedText search_text(std::size_t size);

// The first whole lines of `text` that fit in `size` bytes.
std::string_view leading_lines(std::string_view text, std::size_t size);

// The query highlighted in the frame benchmarks: three letters that occur in
// most lines of the log text.
inline constexpr std::string_view k_frame_query = "req";

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace vurn::bench
