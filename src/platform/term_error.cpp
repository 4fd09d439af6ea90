/*
 * Joins a caller's label, the strerror message and the number into one text.
 */
#include "platform/term_error.hpp"

#include <cstring>

namespace vurn {

std::string os_error(std::string_view what, int err) {
    return std::string(what) + ": " + std::strerror(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace vurn
