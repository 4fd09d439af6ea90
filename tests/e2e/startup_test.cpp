// vurn's command line through the real binary: the two informational answers,
// failures to start, and giving the terminal back after an interactive run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "piped_run.hpp"
#include "pty_session.hpp"
#include "vurn_fixture.hpp"

namespace vurn {
namespace {

using namespace std::chrono_literals;

// Checks exit code, output and terminal state of short runs by two routes: run_piped returns
// standard output and standard error apart, while PtySession gives the program a pseudo-terminal
// whose screen, modes and tty settings can be inspected. Both take their LaunchOptions from
// options_for, so each run starts in the test's own temporary directory. The parameterized suites
// feed one argument list or TERM value per case into a shared body. Sessions here are local
// objects and the fixture's session_ stays null, so expect_text, press and quit, which dereference
// it, must not be called from these tests.
const std::string k_version_answer = "vurn " VURN_EXPECTED_VERSION "\n";

// Compared byte for byte, so spacing counts. The raw string starts right after its opening
// parenthesis and closes at the start of a line: no leading line feed, exactly one at the end.
const std::string k_help_answer =
    R"help(VURN — terminal workbench for shell pipelines, with visualization of each step

USAGE:
    vurn [OPTIONS] [PIPELINE | FILE]

ARGS:
    <PIPELINE>    A shell pipeline string, e.g. "ls | grep txt | sort"
    <FILE>        Path to a file whose first line is used as the pipeline

OPTIONS:
    -h, --help       Print this help message and exit
    -V, --version    Print version information and exit
    -p, --print      On quit with q, print the pipeline to standard output
    --shell-init SH  Print the key binding for SH (bash, zsh or fish) and exit
    --               Take the next argument as the pipeline, never as a file

NAVIGATION MODE:
    ← / →            Move between steps
    Ctrl+← / Ctrl+→  Move the current step left / right in the pipeline
    e / Enter        Enter edit mode
    a / |            Insert a new step after the current one
    i                Insert a new step before the current one
    d                Delete the current step
    -                Enable / Disable current step
    p                Pin / unpin current step (later steps reuse its output)
    r / R            Recompute current step / all steps
    u                Toggle output wrapping
    /                Search output (highlights matches)
    n / N            Jump to next / previous match
    j/k, ↑/↓         Scroll output vertically
    h/l              Scroll output horizontally
    g / G            Jump to top / bottom of output
    o                Switch stdout / stderr view for the current step
                     (default: stdout on success, stderr on error)
    s / S            Save output / stderr of the current step to file
    x                Export pipeline to ./vurn-export.sh
    b                Spawn a subshell, then resume here when exit
    q, Ctrl+C        Quit VURN

EDIT MODE:
    Enter            Execute the step and return to navigation
    ESC              Cancel edition
    Tab              Complete command (first word) or filename
    ← / →            Move cursor
    Ctrl+← / Ctrl+→  Move by word
    Ctrl+W           Delete previous word
    Ctrl+U           Delete to start of line
    Ctrl+A / Ctrl+E  Move to start / end of line

SEARCH MODE:
    type             Live search (case-insensitive substring)
    Enter            Accept search, keep highlights
    ESC              Cancel search and clear highlights
    Ctrl+U           Clear query
    Ctrl+A / Ctrl+E  Move to start / end of query
    ← / →            Move cursor
)help";

// The key binding for `shell`, as the source tree holds it.
std::string shell_init_file(const std::string& shell) {
    // For "bash" this opens src/main/shell_init.bash, two levels above the test directory. Binary
    // mode keeps the bytes as they are on disk.
    std::ifstream in(std::string(VURN_E2E_SOURCE_DIR) + "/../../src/main/shell_init." + shell,
                     std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened reads as empty, and an empty expected answer would match a
    // program that prints nothing. gtest calls this while it generates the parameters, outside a
    // test body; ASSERT_ is no option in a function that returns a value.
    EXPECT_FALSE(text.empty()) << shell;
    return text;
}

// A terminal in its normal mode turns each line feed the program writes into CR LF, so "a\nb\n"
// arrives as "a\r\nb\r\n". Expected text needs the same change before it is compared with the raw
// output of a session.
std::string with_crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct OptionCase {
    std::vector<std::string> args;
    std::string answer;
};

// gtest finds this overload by argument-dependent lookup. It prints the arguments alone, which
// keeps the whole help text out of test listings and failure messages.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << testing::PrintToString(c.args); }

// Vurn already derives from testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class OptionAnswers : public Vurn, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionAnswers, GoToStandardOutputAlone) {
    const PipedResult r = run_piped(options_for(GetParam().args), k_timeout);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, GetParam().answer);
    EXPECT_EQ(r.err, "");
}

TEST_P(OptionAnswers, LeaveTheTerminalAlone) {
    PtySession s(options_for(GetParam().args));
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(s.output(), with_crlf(GetParam().answer));
    // The comparison above would accept an escape byte that is part of the expected answer, as one
    // in a key binding file would be; this check does not.
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "an escape sequence was written";
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

// The mixed cases fix the precedence: "-V --help" answers with the version because the first
// option decides, "-p --help" still reaches the help, and a surplus argument after --help or after
// the shell name is ignored.
INSTANTIATE_TEST_SUITE_P(
    Vurn, OptionAnswers,
    testing::Values(OptionCase{{"-V"}, k_version_answer},
                    OptionCase{{"--version"}, k_version_answer}, OptionCase{{"-h"}, k_help_answer},
                    OptionCase{{"--help"}, k_help_answer},
                    OptionCase{{"--help", "extra"}, k_help_answer},
                    OptionCase{{"-V", "--help"}, k_version_answer},
                    OptionCase{{"-p", "--help"}, k_help_answer},
                    OptionCase{{"--shell-init", "bash"}, shell_init_file("bash")},
                    OptionCase{{"--shell-init", "zsh", "x"}, shell_init_file("zsh")},
                    OptionCase{{"--shell-init", "fish"}, shell_init_file("fish")}));

// An unknown shell or none: an error line, nothing on standard output.
TEST_F(Vurn, ShellInitNamesTheShellsItKnows) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--shell-init"},
          std::vector<std::string>{"--shell-init", "tcsh"}}) {
        const PipedResult r = run_piped(options_for(args), k_timeout);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: --shell-init takes bash, zsh or fish\n");
    }
}

// One line feed in all, and that at the end, means exactly one line: "Error: a\nb\n" fails on the
// count of 2. Only the shape is checked, not the wording.
void expect_error_report(const std::string& err) {
    EXPECT_TRUE(err.starts_with("Error: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("\n")) << err;
}

class WithoutATerminal : public Vurn,
                         public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(WithoutATerminal, StartFailsWithAnErrorLine) {
    const PipedResult r = run_piped(options_for(GetParam()), k_timeout);
    EXPECT_EQ(r.exit_code, 1);
    expect_error_report(r.err);
    EXPECT_EQ(r.out, "");
}

// The report must have the same shape without arguments, with a pipeline, with --print before it,
// and with an option the help text does not list.
INSTANTIATE_TEST_SUITE_P(Vurn, WithoutATerminal,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"echo hi"},
                                         std::vector<std::string>{"--print", "echo hi"},
                                         std::vector<std::string>{"--verbose"}));

// Standard input is not a terminal, so it is the steps' input, and there is
// no controlling terminal for the keys and the screen.
TEST_F(Vurn, NoTerminalIsReportedWithTheSystemError) {
    const PipedResult r = run_piped(options_for({"echo hi"}), k_timeout);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    // The tail is the system's own text for ENXIO, number 6 on Linux, so this expectation is tied
    // to the platform.
    EXPECT_EQ(r.err,
              "Error: standard input is not a terminal and there is no controlling terminal: No such device or "
              "address (os error 6)\n");
}

TEST_F(Vurn, AMissingTermIsNamed) {
    LaunchOptions options = options_for({"echo hi"});
    options.unset_env = {"TERM"};
    PtySession s(options);
    ASSERT_EQ(s.wait_exit(k_timeout), 1) << shown(s);
    // The message has 50 characters and fits the default 80 columns, so row 0 holds it whole.
    EXPECT_EQ(s.row(0), "Error: cannot set up the terminal: TERM is not set") << shown(s);
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

class UnusableTerminal : public Vurn, public testing::WithParamInterface<std::string> {};

// The error goes to the terminal here; once the program has ended it must be
// the only thing on the normal screen. An unknown type, and a known one that
// cannot place the cursor.
TEST_P(UnusableTerminal, FailsAndLeavesTheTerminalAsItWas) {
    LaunchOptions options = options_for({"echo hi"});
    options.env = {{"TERM", GetParam()}};
    options.cols = 250;  // wide enough that the error line does not wrap
    PtySession s(options);
    ASSERT_EQ(s.wait_exit(k_timeout), 1) << shown(s);
    std::vector<std::string> shown_rows = s.rows();
    // Blank rows are dropped, so a leftover of a drawn frame anywhere on the screen makes the
    // count differ from 1. The count is asserted because the next step indexes the first element.
    std::erase(shown_rows, "");
    ASSERT_EQ(shown_rows.size(), 1u) << shown(s);
    // A screen row carries no line feed, but the helper demands one at the end.
    expect_error_report(shown_rows[0] + "\n");
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

INSTANTIATE_TEST_SUITE_P(Vurn, UnusableTerminal, testing::Values("unknown-terminal-xyz", "dumb"));

TEST_F(Vurn, QuitGivesTheTerminalBack) {
    PtySession s(options_for({"echo hi"}));
    // Waits for the title as well as the alternate screen, since the switch can arrive before the
    // first frame is drawn.
    ASSERT_TRUE(s.wait_for(
        [&] { return s.alt_screen() && s.row(0).find("VURN v") != std::string::npos; }, k_timeout))
        << shown(s);
    EXPECT_FALSE(s.cursor_visible());
    // Shows that the settings did change during the run; without that, finding them equal after
    // the exit would prove nothing.
    EXPECT_NE(s.tty_settings(), s.initial_tty_settings()) << "the terminal is not in raw mode";
    s.send("q");
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

// An option after the first argument is not an option: the run starts with the
// pipeline "extra".
TEST_F(Vurn, OnlyTheFirstArgumentCounts) {
    PtySession s(options_for({"extra", "--help"}));
    ASSERT_TRUE(
        s.wait_for([&] { return s.alt_screen() && s.row(1).starts_with("│extra"); }, k_timeout))
        << shown(s);
    // Needs no wait of its own: a frame is written top to bottom, so row 0 is there once row 1
    // shows the pipeline.
    EXPECT_TRUE(s.row(0).starts_with("┌ VURN v" VURN_EXPECTED_VERSION " — pipeline ─")) << shown(s);
    s.send("q");
    EXPECT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
}

}  // namespace
}  // namespace vurn
