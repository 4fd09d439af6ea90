// vurn --print through the real binary, its standard output a file or a
// pipe: the screen is on the terminal all the same, q prints the pipeline
// once the terminal is given back, Ctrl+C abandons.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

constexpr char k_right[] = "\x1b[C";

// `text` quoted for sh.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A key and the text that shows once it acted.
struct Press {
    std::string keys;
    std::string then_shows;
};

struct PrintCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> files;  // made in the working directory, holding "echo from the file"
    std::vector<Press> presses;
    std::string printed;
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class Print : public Vurn {
  protected:
    // `vurn args`, its standard output the file "out", in a shell.
    PtySession& start(const std::vector<std::string>& args,
                      const std::string& around = "exec {} > out") {
        std::string command = quoted(k_binary);
        for (const std::string& a : args) command += " " + quoted(a);
        std::string script = around;
        script.replace(script.find("{}"), 2, command);
        LaunchOptions options = options_for({"-c", script}, 20, 100);
        options.program = "bash";
        return launch(options);
    }
    void expect_terminal_given_back() {
        EXPECT_FALSE(session_->alt_screen());
        EXPECT_TRUE(session_->cursor_visible());
        EXPECT_EQ(session_->tty_settings(), session_->initial_tty_settings());
    }
};

class PrintsOnQuit : public Print, public testing::WithParamInterface<PrintCase> {};

TEST_P(PrintsOnQuit, TheEnabledStepsJoinedAsTheExportJoinsThem) {
    for (const std::string& name : GetParam().files)
        std::ofstream(file(name)) << "echo from the file\n";
    PtySession& s = start(GetParam().args);
    ASSERT_TRUE(
        s.wait_for([&] { return s.alt_screen() && s.row(0).starts_with("┌ VURN v"); }, k_timeout))
        << shown(s);
    for (const Press& p : GetParam().presses) press(p.keys, p.then_shows);
    s.send("q");
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(read("out"), GetParam().printed);
    expect_terminal_given_back();
}

INSTANTIATE_TEST_SUITE_P(
    Vurn, PrintsOnQuit,
    testing::Values(PrintCase{"AnEditedStep",
                              {"--print", R"(printf '%s\n' b a c | sort)"},
                              {},
                              {{"", "┌ step 1/2"},
                               {k_right, "┌ step 2/2"},
                               {"e", "┌ EDIT step 2 / 2"},
                               {"\x15sort -r\r", "sort -r"}},
                              "printf '%s\\n' b a c | sort -r\n"},
                    PrintCase{"TrimmedWithoutTheDisabledOne",
                              {"-p", "  echo a  |  tr a b  |  cat  "},
                              {},
                              {{"", "┌ step 1/3"}, {k_right, "┌ step 2/3"}, {"-", "[DISABLED]"}},
                              "echo a | cat\n"},
                    PrintCase{"AnEmptyLine", {"-p", ""}, {}, {{"", "┌ step 1/1"}}, "\n"},
                    PrintCase{"NoPipelineAtAll", {"-p"}, {}, {{"", "┌ step 1/1"}}, "\n"},
                    PrintCase{"AFileNamedIsRead",
                              {"-p", "sort"},
                              {"sort"},
                              {{"", "│from the file"}},
                              "echo from the file\n"},
                    PrintCase{"APinLeavesThePipelineWhole",
                              {"-p", "echo a | tr a b | cat"},
                              {},
                              {{"", "┌ step 1/3"}, {"p", "step 1: pinned"}, {k_right, "│b "}},
                              "echo a | tr a b | cat\n"},
                    PrintCase{"EditedBackToTheSameTextAsItCame",
                              {"-p", "ls|wc  -l"},
                              {},
                              {{"", "┌ step 1/2"},
                               {k_right, "┌ step 2/2"},
                               {"e", "┌ EDIT step 2 / 2"},
                               {"\x15wc -c\r", "wc -c"},
                               {"e", "┌ EDIT step 2 / 2"},
                               {"\x15wc  -l\r", "wc  -l"}},
                              "ls|wc  -l\n"},
                    PrintCase{"AfterDoubleDashTheTextItself",
                              {"-p", "--", "sort"},
                              {"sort"},
                              {{"", "┌ step 1/1"}},
                              "sort\n"}),
    [](const testing::TestParamInfo<PrintCase>& info) { return info.param.name; });

TEST_F(Print, CtrlCAbandons) {
    PtySession& s = start({"--print", "echo hi | cat"});
    expect_text("│hi ");
    quit_by_ctrl_c(s, [&] { return s.exited(); });
    ASSERT_EQ(s.wait_exit(k_timeout), 130) << shown(s);
    EXPECT_EQ(read("out"), "");
    expect_terminal_given_back();
}

// Ctrl+C first stops the run, and quits only once nothing runs; q during a
// run prints and ends everything the run started.
TEST_F(Print, CtrlCStopsARunAndQDuringOnePrints) {
    const std::string pipeline = "echo $$ >> shell.pid; sleep 600 & echo $! > job.pid; wait";
    PtySession& s = start({"-p", pipeline});
    const pid_t first_shell = step_pid("shell.pid");
    expect_text("running step 1 — ");
    s.send("\x03");
    ASSERT_TRUE(gone(first_shell)) << shown(s);
    EXPECT_FALSE(s.exited()) << shown(s);
    s.send("r");
    expect_text("running step 1 — ");
    EXPECT_TRUE(eventually(s, [&] {
        return read("shell.pid").find('\n') != read("shell.pid").rfind('\n');
    })) << read("shell.pid");
    const std::string pids = read("shell.pid");
    const pid_t shell = std::stoi(pids.substr(pids.find('\n') + 1));
    const pid_t job = step_pid("job.pid");
    s.send("q");
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(read("out"), pipeline + "\n");
    EXPECT_TRUE(gone(shell));
    EXPECT_TRUE(gone(job));
    expect_terminal_given_back();
}

// Data piped in and the pipeline piped out: keys and screen are the
// terminal's, and the steps read the data.
TEST_F(Print, StdinAndStdoutBothPipes) {
    PtySession& s =
        start({"-p", "sort"}, "printf 'b\\na\\n' | {} | cat > out; exit ${PIPESTATUS[1]}");
    expect_text("stdin, 4 bytes");
    expect_text("│a ");
    s.send("q");
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(read("out"), "sort\n");
    expect_terminal_given_back();
}

// Ctrl+C while the data is still read stops the reading, and quits not.
// The producer blocks on a FIFO the test holds open until the end.
TEST_F(Print, CtrlCWhileReadingStopsTheReadingOnly) {
    ASSERT_EQ(::mkfifo(file("more").c_str(), 0600), 0);
    // Read and write: the open does not wait for the producer's cat.
    const int more = ::open(file("more").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(more, 0);
    PtySession& s =
        start({"-p", "cat"}, "(echo first; cat more) | {} > out; exit ${PIPESTATUS[1]}");
    expect_text("reading standard input — 6 bytes");
    s.send("\x03");
    expect_text("│first ");
    EXPECT_FALSE(s.exited()) << shown(s);
    s.send("q");
    EXPECT_TRUE(eventually(s, [&] { return !session_runs(s.pid(), k_binary); })) << shown(s);
    // The shell waits for the producer, which ends with the FIFO.
    ::close(more);
    ASSERT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_EQ(read("out"), "cat\n");
    expect_terminal_given_back();
}

// A step holding a NUL byte would be cut short by the shell: nothing is
// printed, and the error names the step.
TEST_F(Print, AStepHoldingANulIsRefused) {
    std::ofstream(file("f"), std::ios::binary) << std::string("echo a\0b | cat\n", 15);
    PtySession& s = start({"-p", "f"}, "exec {} > out 2> err");
    expect_text("┌ step 1/2");
    s.send("q");
    ASSERT_EQ(s.wait_exit(k_timeout), 1) << shown(s);
    EXPECT_EQ(read("out"), "");
    EXPECT_EQ(read("err"), "Error: step 1 holds a NUL byte\n");
    expect_terminal_given_back();
}

// Standard input is the terminal but there is no controlling one: the
// screen has nowhere to go.
TEST_F(Print, NoControllingTerminalIsReported) {
    PtySession& s = start({"-p", "echo hi"}, "setsid -w {} > out 2> err");
    ASSERT_EQ(s.wait_exit(k_timeout), 1) << shown(s);
    EXPECT_EQ(read("out"), "");
    EXPECT_EQ(read("err"),
              "Error: standard output is not a terminal and there is no controlling terminal: No "
              "such device or "
              "address (os error 6)\n");
    expect_terminal_given_back();
}

}  // namespace
}  // namespace vurn
