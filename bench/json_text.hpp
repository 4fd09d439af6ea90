// Text put between the quotes of a JSON string as the probes print it:
// quotes and backslashes escaped, control bytes as spaces.
#pragma once

#include <string>

namespace vurn::bench {

inline std::string json_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    return out;
}

}  // namespace vurn::bench
