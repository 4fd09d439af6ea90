// The key bindings that open vurn on the shell's command line, one snippet
// per shell, built in from the shell_init.bash, .zsh and .fish files. Only
// hands the text out; never touches the terminal.
#pragma once

#include <optional>
#include <string_view>

namespace vurn {

// The snippet for "bash", "zsh" or "fish"; nothing for any other name.
std::optional<std::string_view> shell_init_script(std::string_view shell);

}  // namespace vurn
