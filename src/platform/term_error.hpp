// How terminal operations fail: a text that names what failed and, where the
// system gave them, its error code and message. Absent on success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vurn {

using TermError = std::optional<std::string>;

// "what: No such device (os error 6)"
std::string os_error(std::string_view what, int err);

}  // namespace vurn
