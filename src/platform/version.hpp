// The program's version, as the build gives it: one place for the version
// option's answer and the title of the screen.
#pragma once

#include <string_view>

namespace vurn {

inline constexpr std::string_view k_version = VURN_VERSION;

}  // namespace vurn
