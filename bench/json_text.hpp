// Pieces of the JSON the probes print: text put between the quotes of a
// string, and lists of figures.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vurn::bench {

// Quotes and backslashes escaped, control bytes as spaces.
inline std::string json_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return out;
}

// "[1.2345, 2.5000]": each figure to four places.
inline std::string json_list(const std::vector<double>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.4f", i ? ", " : "", values[i]);
        out += number;
    }
    return out + "]";
}

}  // namespace vurn::bench
