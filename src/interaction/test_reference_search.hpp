// For tests: what a search must find, spelled out without any fast path.
// A line matches when its characters, lowered, hold the lowered query.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/line_index.hpp"
#include "platform/unicode.hpp"

namespace vurn {

inline bool reference_contains(std::string_view line, std::u32string_view lowered_query) {
    return to_lower(decode_utf8(line)).find(lowered_query) != std::u32string::npos;
}

inline std::vector<std::size_t> reference_lines(std::string_view bytes,
                                                std::u32string_view lowered_query) {
    const LineIndex index = build_line_index(bytes);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < index.line_count(); ++i) {
        if (reference_contains(index.line_bytes(bytes, i), lowered_query)) found.push_back(i);
    }
    return found;
}

inline std::vector<std::size_t> reference_lines(std::string_view bytes, std::string_view query) {
    return reference_lines(bytes, to_lower(decode_utf8(query)));
}

}  // namespace vurn
