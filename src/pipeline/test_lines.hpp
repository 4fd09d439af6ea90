// For tests: the lines of a text split the plain way, as the line index and
// the line summaries must see them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pipeline/line_display.hpp"

namespace vurn {

// Lines end at "\n", with a "\r" before it left out. With `settled_only`, a
// last line without "\n" keeps only its settled start, as while more bytes
// may come.
inline std::vector<std::string> plain_lines(std::string_view bytes, bool settled_only = false) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t newline = bytes.find('\n', start);
        if (newline == std::string_view::npos) {
            const std::string_view last = bytes.substr(start);
            lines.emplace_back(settled_only ? last.substr(0, settled_prefix(last)) : last);
            break;
        }
        const std::size_t end =
            newline > start && bytes[newline - 1] == '\r' ? newline - 1 : newline;
        lines.emplace_back(bytes.substr(start, end - start));
        start = newline + 1;
    }
    return lines;
}

}  // namespace vurn
