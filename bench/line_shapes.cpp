/*
 * Builds repeatable texts of a requested size and counts lines with memchr, a tally that a line
 * index can be checked against. The makers are plain functions reached through the k_line_shapes
 * table, and they share no state.
 */
#include "line_shapes.hpp"

#include <cstdio>
#include <cstring>

namespace vurn::bench {

std::string yes_lines(std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() + 2 <= size) text += "y\n";
    return text;
}

std::string empty_lines(std::size_t size) { return std::string(size, '\n'); }

std::string seq_lines(std::size_t size) {
    std::string text;
    text.reserve(size);
    for (std::size_t n = 1;; ++n) {
        const std::string line = std::to_string(n) + "\n";
        // Checked before appending, so no number is cut short: size 5 gives "1\n2\n", 4 bytes.
        if (text.size() + line.size() > size) break;
        text += line;
    }
    return text;
}

std::string log_lines(std::size_t size) {
    std::string text;
    text.reserve(size);
    char line[128];
    for (std::size_t n = 0; text.size() + 100 <= size; ++n) {
        // n serves as a millisecond clock: 61001 prints as 00:01:01.001.
        const int length = std::snprintf(line, sizeof line,
                                         "2024-03-14 %02zu:%02zu:%02zu.%03zu INFO  [worker-%02zu] "
                                         "request %07zu served in %3zu ms",
                                         (n / 3600000) % 24, (n / 60000) % 60, (n / 1000) % 60,
                                         n % 1000, n % 32, n, n % 997);
        std::string padded(line, static_cast<std::size_t>(length));
        // 99 characters plus the line feed keep each line at the 100 bytes the loop condition
        // counts on.
        padded.resize(99, ' ');
        text += padded;
        text += '\n';
    }
    return text;
}

std::string one_line(std::size_t size) {
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 7) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

std::size_t count_newlines(std::string_view bytes) {
    std::size_t newlines = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++newlines;
        // Step past the match, or memchr would find the same byte forever.
        p = static_cast<const char*>(newline) + 1;
    }
    return newlines;
}

std::size_t count_lines(std::string_view bytes) {
    // "a\nb" gives 1 + 1 = 2, "a\n" gives 1, empty input 0.
    return count_newlines(bytes) + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
}

const LineShape* find_line_shape(std::string_view name) {
    for (const LineShape& shape : k_line_shapes) {
        if (name == shape.name) return &shape;
    }
    return nullptr;
}

}  // namespace vurn::bench
