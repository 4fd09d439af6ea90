/*
 * Builds the row's text from the plain values it is given; tenths are cut, not rounded (1349 ms
 * reads 1.3 s), and steps count from one.
 */
#include "screen/running_line.hpp"

#include "platform/unicode.hpp"

namespace vurn {

std::string running_line(std::size_t position, std::string_view command,
                         std::chrono::milliseconds elapsed, std::size_t bytes) {
    const auto tenths = elapsed.count() / 100;
    return "running step " + std::to_string(position + 1) + " — " + std::to_string(tenths / 10) +
           "." + std::to_string(tenths % 10) + " s, " + std::to_string(bytes) +
           " bytes — Ctrl+C to cancel: " + std::string(trim(command));
}

}  // namespace vurn
