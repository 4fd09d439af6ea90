// Texts of one shape of line each, from the empty line to a single line of
// the whole size, as programs write them: what the line index and the peak
// memory of a capture are measured over. Deterministic, so every run
// measures the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vurn::bench {

// What `yes` writes: "y" lines.
std::string yes_lines(std::size_t size);
// What `yes ''` writes.
std::string empty_lines(std::size_t size);
// What `seq` writes: the numbers from 1, one a line.
std::string seq_lines(std::size_t size);
// Log lines of exactly 100 bytes.
std::string log_lines(std::size_t size);
// A single line without a line feed.
std::string one_line(std::size_t size);

// Each text stops before the line that would pass `size` bytes.
struct LineShape {
    const char* name;
    std::string (*make)(std::size_t size);
};

inline constexpr LineShape k_line_shapes[] = {
    {"yes", yes_lines},    {"empty", empty_lines}, {"seq", seq_lines},
    {"log100", log_lines}, {"one_line", one_line},
};

// The "\n" bytes in `bytes`, found by memchr from one to the next.
std::size_t count_newlines(std::string_view bytes);

// The lines of `bytes` as the line index counts them: a last line without
// its "\n" counts too.
std::size_t count_lines(std::string_view bytes);

// The shape of that name, or null.
const LineShape* find_line_shape(std::string_view name);

}  // namespace vurn::bench
