// Tab completion in the Edit prompt and the escape to a subshell, through
// the real binary.
#include <gtest/gtest.h>

#include <fstream>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

class Interactive : public Vurn {
protected:
    PtySession& start(LaunchOptions options) {
        PtySession& s = launch(options);
        expect_text("┌ step 1/");
        return s;
    }
    void make_file(const std::string& name, const std::string& content = "x\n") {
        std::ofstream(file(name)) << content;
    }
    // A script that starts an interactive bash with the prompt "sub$ ",
    // for a subshell with job control of its own.
    std::string interactive_bash() {
        return executable("shell.sh", "#!/bin/sh\nexec bash --norc --noprofile -i\n");
    }
    LaunchOptions with_shell(const std::string& shell) {
        LaunchOptions options = options_for({"echo hi"});
        options.env = {{"SHELL", shell}, {"PS1", "sub$ "}, {"HISTFILE", "/dev/null"}};
        return options;
    }
};

TEST_F(Interactive, TabInsertsAQuotedFileName) {
    make_file("my file");
    PtySession& s = start(options_for({"cat my"}));
    s.send("e");
    expect_text("┌ EDIT step 1 / 1");
    s.send("\t");
    expect_text("│cat 'my file'  ");
    expect_text("completed: my file");
    s.send("\r");
    expect_text("│x ");
    EXPECT_TRUE(s.row(4).starts_with("│x ")) << shown(s);
}

TEST_F(Interactive, TabListsSeveralCandidates) {
    make_file("alpha1");
    make_file("alpha2");
    PtySession& s = start(options_for({"cat alpha"}));
    s.send("e\t");
    expect_text("2 candidates: alpha");
    EXPECT_EQ(s.cell(s.height() - 1, 0).fg, 2);
}

TEST_F(Interactive, SubshellReturnsAndReruns) {
    const std::string shell = executable("shell.sh", "#!/bin/sh\nexit 3\n");
    LaunchOptions options = options_for({"echo run >> runs; wc -l < runs"});
    options.env = {{"SHELL", shell}};
    PtySession& s = start(options);
    expect_text("│1 ");
    s.send("u");
    expect_text("output wrapping: ON");
    s.send("b");
    expect_text("returned from " + shell + " (3)");
    expect_text("│2 ");
    EXPECT_TRUE(s.alt_screen());
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_TRUE(s.row(3).find("— wrap ") != std::string::npos) << shown(s);
}

// Nothing but vurn could continue a shell that stops itself.
TEST_F(Interactive, AShellThatSuspendsItselfGoesOn) {
    const std::string shell = interactive_bash();
    PtySession& s = start(with_shell(shell));
    s.send("b");
    expect_text("sub$ ");
    s.send("suspend\r");
    s.send("exit 3\r");
    expect_text("returned from " + shell + " (3)");
    quit();
}

// A shell without job control gets Ctrl+C as a signal: it must only end the
// shell, which holds the foreground in a group of its own.
TEST_F(Interactive, CtrlCInAShellWithoutJobControlEndsOnlyTheShell) {
    LaunchOptions options = options_for({"echo hi"});
    options.env = {{"SHELL", "/bin/cat"}};
    PtySession& s = start(options);
    s.send("b");
    ASSERT_TRUE(eventually(s, [&] { return child_running(s.pid(), "/bin/cat") != 0; })) << shown(s);
    s.send("\x03");
    expect_text("returned from /bin/cat (signal 2)");
    s.send("u");
    expect_text("output wrapping: ON");
    quit();
}

// The shell runs in a process group of its own that holds the terminal's
// foreground: Ctrl+C reaches it alone, and not a parent of vurn that has no
// job control either.
TEST_F(Interactive, CtrlCInTheSubshellSparesVurnsParent) {
    LaunchOptions options =
        options_for({"-c", "SHELL=/bin/cat " + k_binary + " 'echo hi'; echo after $?"});
    options.program = "sh";
    PtySession& s = start(options);
    pid_t vurn = 0;
    ASSERT_TRUE(eventually(s, [&] { return (vurn = child_running(s.pid(), k_binary)) != 0; }))
        << shown(s);
    s.send("b");
    ASSERT_TRUE(eventually(s, [&] { return child_running(vurn, "/bin/cat") != 0; })) << shown(s);
    s.send("\x03");
    expect_text("returned from /bin/cat (signal 2)");
    s.send("q");
    expect_text("after 0");
    EXPECT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
}

// An interactive bash takes the terminal's foreground for a group of its
// own; killed, it never hands it back.
TEST_F(Interactive, AKilledShellLeavesTheTerminalUsable) {
    const std::string shell = interactive_bash();
    PtySession& s = start(with_shell(shell));
    s.send("b");
    expect_text("sub$");
    s.send("kill -9 $$\r");
    expect_text("returned from " + shell + " (signal 9)");
    s.send("u");
    expect_text("output wrapping: ON");
    quit();
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

TEST_F(Interactive, AShellThatCannotStartIsReported) {
    LaunchOptions options = options_for({"echo hi"});
    options.env = {{"SHELL", "/nonexistent"}};
    PtySession& s = start(options);
    s.send("b");
    expect_text("failed to spawn /nonexistent: No such file or directory");
    quit();
}

TEST_F(Interactive, WithoutShellBashRunsOnTheNormalScreen) {
    LaunchOptions options = options_for({"echo hi"});
    options.unset_env = {"SHELL"};
    options.env = {{"PS1", "sub$ "}, {"HISTFILE", "/dev/null"}};
    PtySession& s = start(options);
    s.send("b");
    ASSERT_TRUE(s.wait_for([&] { return !s.alt_screen() && s.cursor_visible(); }, k_timeout)) << shown(s);
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings()) << "the shell gets the terminal in its normal mode";
    EXPECT_FALSE(paste_mode_left_on(s.output())) << "the shell gets the terminal without bracketed paste";
    s.send("stty raw -echo; exit 7\r");
    expect_text("returned from bash (7)");
    EXPECT_NE(s.tty_settings(), s.initial_tty_settings());
    quit();
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

}  // namespace
}  // namespace vurn
