/*
 * Checks the snippets against their source files and against the shells themselves, so bash, zsh
 * and fish must be installed where the tests run.
 */
#include "main/shell_init.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vurn {
namespace {

// A file that cannot be opened reads as an empty string, which is why the caller asserts that the
// text is not empty.
std::string source_file(const std::string& name) {
    std::ifstream in(std::string(VURN_SOURCE_DIR) + "/src/main/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The built-in snippet is its file, byte for byte, and its own shell reads
// it without a syntax error.
TEST(ShellInit, EachShellGetsItsFileAndItsShellAcceptsIt) {
    const std::string dir = testing::TempDir();
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        const std::optional<std::string_view> script = shell_init_script(shell);
        ASSERT_TRUE(script) << shell;
        const std::string file = source_file("shell_init." + shell);
        ASSERT_FALSE(file.empty()) << shell;
        EXPECT_EQ(*script, file) << shell;

        // The process id keeps test processes that run at the same time from writing one another's
        // file.
        const std::string path = dir + "/vurn_shell_init_" + std::to_string(getpid()) + "." + shell;
        std::ofstream(path, std::ios::binary) << *script;
        // With -n the shell parses the file without running its commands.
        const std::string check = shell + " -n " + path + " 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << check;
        std::filesystem::remove(path);
    }
}

TEST(ShellInit, OtherNamesGetNothing) {
    for (const char* name : {"", "sh", "Bash", "bash ", "tcsh", "fish\n"}) {
        EXPECT_EQ(shell_init_script(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace vurn
