// Files vurn is pointed at through the real binary in a pseudo-terminal:
// save targets that are not regular files (a FIFO, the terminal itself) and
// pipeline files that must not be read whole or run other than shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

// Ctrl+U does nothing in Save mode: the suggested "step1.out" goes with
// nine Backspaces.
const std::string k_clear_suggested_name(9, '\x7f');

class Targets : public Vurn {
  protected:
    PtySession& start(const std::string& argument) {
        PtySession& s = launch(options_for({argument}));
        expect_text("┌ step 1/");
        return s;
    }
    void save_as(const std::string& name, std::string_view status) {
        press("s", "┌ SAVE step 1 stdout");
        press(k_clear_suggested_name + name + "\r", status);
    }
};

TEST_F(Targets, SavingToAFifoFailsAtOnce) {
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0644), 0);
    start("echo hello");
    expect_text("│hello ");
    // Opening the FIFO for writing would block until a reader came, and no
    // key would be read meanwhile.
    save_as("fifo", "save failed: not a regular file");
    save_as("hello.txt", "saved 6 bytes of stdout from step 1 to hello.txt");
    EXPECT_EQ(read("hello.txt"), "hello\n");
    EXPECT_TRUE(std::filesystem::is_fifo(file("fifo")));
    quit();
}

// Saved to the terminal, the captured bytes would reach it raw, the title
// sequence in them unescaped; drawn in the pane it shows as "?]2;".
TEST_F(Targets, SavingToTheTerminalSendsItNothing) {
    PtySession& s = start("printf 'leak\\033]2;leak-title\\007\\n'");
    ASSERT_TRUE(shows(s, "│leak?]2;leak-title?")) << shown(s);
    for (const char* name : {"/dev/tty", "/dev/stderr", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        press("s", "┌ SAVE step 1 stdout");
        s.send(k_clear_suggested_name + name + "\r");
        EXPECT_TRUE(shows(s, "save failed: not a regular file")) << shown(s);
        EXPECT_EQ(s.output().find("\x1b]2;leak-title"), std::string::npos)
            << "captured bytes reached the terminal";
    }
    quit();
}

// 8 GiB of holes, no line feed: no usable line within the bound, so the
// path itself is the pipeline text.
TEST_F(Targets, AHugeSparseFileArgumentIsUsedAsPipelineText) {
    const std::string path = file("huge");
    std::ofstream{path};
    std::filesystem::resize_file(path, std::uintmax_t{8} << 30);
    PtySession& s = start(path);
    EXPECT_TRUE(s.row(1).starts_with("│" + path + " ")) << shown(s);
    quit();
}

// A NUL read from a pipeline file shows as "?"; the shell would run the
// command cut short there, so nothing runs.
TEST_F(Targets, ACommandHoldingANulByteRunsNothing) {
    const std::string path = file("pipeline.txt");
    std::ofstream(path, std::ios::binary) << std::string("touch made\0; echo more\n", 23);
    PtySession& s = start(path);
    ASSERT_TRUE(shows(s, " [ERROR: command holds a NUL byte]")) << shown(s);
    EXPECT_TRUE(s.row(1).starts_with("│touch made?; echo more ")) << shown(s);
    EXPECT_FALSE(std::filesystem::exists(file("made")));
    quit();
}

}  // namespace
}  // namespace vurn
