/*
 * Looks a shell's name up in a small table that holds the addresses of the generated snippets, and
 * reads a snippet only on a match.
 */
#include "main/shell_init.hpp"

#include <array>
#include <utility>

namespace vurn {

// Defined in the source generated from the snippet files.
extern const std::string_view k_shell_init_bash;
extern const std::string_view k_shell_init_zsh;
extern const std::string_view k_shell_init_fish;

std::optional<std::string_view> shell_init_script(std::string_view shell) {
    const std::array<std::pair<std::string_view, const std::string_view*>, 3> scripts{{
        {"bash", &k_shell_init_bash},
        {"zsh", &k_shell_init_zsh},
        {"fish", &k_shell_init_fish},
    }};
    // The match is exact: "Bash" or "bash " falls through to nullopt.
    for (const auto& [name, script] : scripts) {
        if (shell == name) return *script;
    }
    return std::nullopt;
}

}  // namespace vurn
