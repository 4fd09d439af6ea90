// Data piped into vurn: the steps read it as their input, every run from
// the start, while keys and the screen come from the terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

class PipedInput : public Vurn {
protected:
    // `producer | vurn pipeline`, in the terminal: the shell makes the pipe.
    PtySession& start(const std::string& producer, const std::string& pipeline) {
        LaunchOptions options = options_for({"-c", producer + " | exec " + k_binary + " '" + pipeline + "'"}, 20, 100);
        options.program = "sh";
        return launch(options);
    }
    void quit() {
        Vurn::quit();
        EXPECT_EQ(session_->tty_settings(), session_->initial_tty_settings());
    }
};

TEST_F(PipedInput, TheStepsReadIt) {
    PtySession& s = start("printf 'b\\na\\nc\\n'", "sort | head -2");
    expect_text("┌ step 1/2 — stdout, 3 lines");
    EXPECT_TRUE(s.row(0).starts_with("┌ VURN v0.10.1 — pipeline — stdin, 6 bytes ─")) << shown(s);
    EXPECT_TRUE(s.row(4).starts_with("│a ")) << shown(s);
    s.send("\x1b[C");
    expect_text("┌ step 2/2 — stdout, 2 lines");
    quit();
}

// Each run reads the input from its first byte: after an edit, and after r.
TEST_F(PipedInput, EveryRunReadsItWhole) {
    PtySession& s = start("seq 1 5", "wc -l");
    expect_text("│5 ");
    s.send("e\x7f" "c\r");
    expect_text("│10 ");  // wc -c: "1\n2\n3\n4\n5\n"
    s.send("r");
    expect_text("│10 ");
    s.send("e\x7f\x7f\x7f\x7f\x7f" "tail -1\r");
    expect_text("│5 ");
    quit();
}

TEST_F(PipedInput, ALargeInputAndASlowOneBothComeWhole) {
    start("seq 1 300000", "tail -1 | wc -c");
    expect_text("┌ step 1/2 — stdout, 1 lines");
    expect_text("│300000 ");
    quit();

    PtySession& slow = start("(echo one; sleep 1; echo two)", "cat");
    expect_text("reading standard input — 4 bytes");
    expect_text("┌ step 1/1 — stdout, 2 lines");
    EXPECT_TRUE(slow.row(5).starts_with("│two ")) << shown(slow);
    quit();
}

// The producer ends a little later, so that the shell around vurn ends too.
TEST_F(PipedInput, CtrlCWhileReadingKeepsWhatCame) {
    PtySession& s = start("(echo first; sleep 3; echo late)", "cat");
    expect_text("reading standard input — 6 bytes");
    s.send("\x03");
    expect_text("│first ");
    EXPECT_EQ(s.screen_text().find("reading standard input"), std::string::npos) << shown(s);
    quit();
}

// The shell gets the terminal, not the data: what the data says is never
// run as commands, and the steps still read all of it afterwards.
TEST_F(PipedInput, TheSubshellReadsTheTerminal) {
    LaunchOptions options = options_for(
        {"-c", "(printf 'echo x > leaked\\n'; sleep 2) | SHELL=/bin/sh PS1='sub$ ' exec " + k_binary + " cat"}, 20,
        100);
    options.program = "sh";
    PtySession& s = launch(options);
    expect_text("reading standard input — 16 bytes");
    s.send("b");
    expect_text("sub$ ");
    s.send("exit 4\r");
    expect_text("returned from /bin/sh (4)");
    expect_text("│echo x > leaked ");
    EXPECT_FALSE(std::filesystem::exists(file("leaked")));
    quit();
}

// The terminal read through /dev/tty reaches the shell by its real device,
// the name programs that record it (GPG_TTY, ps -t) need.
TEST_F(PipedInput, TheSubshellHasTheTerminalsRealName) {
    LaunchOptions options = options_for(
        {"-c", "echo data | SHELL=/bin/sh PS1='sub$ ' exec " + k_binary + " cat"}, 20, 100);
    options.program = "sh";
    PtySession& s = launch(options);
    std::error_code ec;
    const std::string device =
        std::filesystem::read_symlink("/proc/" + std::to_string(s.pid()) + "/fd/2", ec);
    ASSERT_TRUE(device.starts_with("/dev/pts/")) << device;
    expect_text("│data ");
    s.send("b");
    expect_text("sub$ ");
    s.send("tty; echo \"[$?]\"\r");
    expect_text("[0]");
    const std::vector<std::string> rows = s.rows();
    EXPECT_NE(std::find(rows.begin(), rows.end(), device), rows.end())
        << "not named " << device << "\n"
        << shown(s);
    s.send("exit\r");
    expect_text("returned from /bin/sh (0)");
    quit();
}

TEST_F(PipedInput, AClosedStandardInputIsNoInput) {
    LaunchOptions options = options_for({"-c", "exec " + k_binary + " 'echo hello; wc -c' <&-"}, 20, 100);
    options.program = "sh";
    PtySession& s = launch(options);
    expect_text("┌ step 1/1 — stdout, 2 lines");
    EXPECT_TRUE(s.row(4).starts_with("│hello ")) << shown(s);
    EXPECT_TRUE(s.row(5).starts_with("│0 ")) << shown(s);
    EXPECT_EQ(s.screen_text().find("stdin"), std::string::npos) << shown(s);
    quit();
}

TEST_F(PipedInput, AnEmptyInputWorks) {
    start("true", "wc -c");
    expect_text("│0 ");
    quit();
}

TEST_F(PipedInput, AFileAsStandardInputIsTheSame) {
    std::ofstream(file("data.txt")) << "x\ny\n";
    LaunchOptions options = options_for({"-c", "exec " + k_binary + " 'grep y' < data.txt"}, 20, 100);
    options.program = "sh";
    launch(options);
    expect_text("│y ");
    EXPECT_TRUE(session_->row(4).starts_with("│y ")) << shown(*session_);
    EXPECT_TRUE(session_->row(3).starts_with("┌ step 1/1 — stdout, 1 lines")) << shown(*session_);
    quit();
}

// Once the reading stops, standard input is closed: a producer that writes
// on gets SIGPIPE at once, while vurn is still up, at the limit as after
// Ctrl+C.
TEST_F(PipedInput, AProducerEndsOnceTheReadingStops) {
    PtySession& s = start("(yes; echo \"yes ended $?\" > status)", "wc -c");
    expect_text("(cut at 512 MiB)", 120s);
    EXPECT_TRUE(eventually(s, [&] { return read("status") == "yes ended 141\n"; }))
        << read("status") << shown(s);
    expect_text("│536870912 ");
    quit();

    PtySession& slow =
        start("(while /bin/echo line; do sleep 0.1; done; echo ended > status)", "cat");
    expect_text("reading standard input — ");
    slow.send("\x03");
    expect_text("(stopped by Ctrl+C)");
    EXPECT_TRUE(eventually(slow, [&] { return read("status") == "ended\n"; })) << shown(slow);
    quit();
}

// Exactly the limit is not cut; nothing is dropped.
TEST_F(PipedInput, InputOfExactlyTheLimitIsWhole) {
    PtySession& s = start("head -c 536870912 /dev/zero", "wc -c");
    expect_text("│536870912 ", 120s);
    EXPECT_EQ(s.screen_text().find("cut at"), std::string::npos) << shown(s);
    quit();
}

}  // namespace
}  // namespace vurn
