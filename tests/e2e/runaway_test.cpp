// Steps that never end, write without end, or reach for the terminal, and
// signals from outside: the interface stays usable and the terminal always
// comes back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "platform/test_processes.hpp"
#include "vurn_fixture.hpp"

namespace vurn {
namespace {

struct ProcIds {
    long pgrp = -1;
    long tpgid = -1;  // the foreground process group of its terminal
};

ProcIds proc_ids(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::size_t after_name = text.rfind(')');
    if (after_name == std::string::npos) return {};
    std::istringstream fields(text.substr(after_name + 1));
    std::string state;
    long ppid = 0, session = 0, tty = 0;
    ProcIds ids;
    fields >> state >> ppid >> ids.pgrp >> session >> tty >> ids.tpgid;
    return ids;
}

class Runaway : public Vurn {
protected:
    PtySession& start(const std::string& pipeline) {
        return launch(options_for({pipeline}, 20, 100));
    }
    void expect_terminal_restored() {
        EXPECT_FALSE(session_->alt_screen());
        EXPECT_TRUE(session_->cursor_visible());
        EXPECT_EQ(session_->tty_settings(), session_->initial_tty_settings());
        EXPECT_FALSE(paste_mode_left_on(session_->output()));
    }
};

TEST_F(Runaway, CtrlCCancelsAStepThatWritesWithoutEnd) {
    PtySession& s = start("yes | cat");
    // Sent as soon as the running line shows, without waiting for a quiet
    // screen: on a loaded machine that wait lasts long enough for the step
    // to reach the output limit first.
    ASSERT_TRUE(s.wait_for_text("running step 1 — ", k_timeout)) << shown(s);
    ASSERT_TRUE(s.wait_for_text("Ctrl+C to cancel: yes", k_timeout)) << shown(s);
    s.send("\x03");
    expect_text("┌ step 1/2 [ERROR: cancelled] — stderr");
    const long long peak = peak_rss_bytes(s.pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1536LL << 20) << "peak resident memory in bytes";
    s.send("\x1b[C");
    expect_text("┌ step 2/2 [ERROR: upstream step failed]");
    quit();
}

TEST_F(Runaway, KeysTypedDuringARunAreHandledAfterIt) {
    PtySession& s = start("sleep 600");
    expect_text("Ctrl+C to cancel: sleep 600");
    s.send("\x03u");
    expect_text("[ERROR: cancelled]");
    expect_text("output wrapping: ON");
    quit();
}

// The rerun's output comes late: frames before it must not pull the view
// up into the text that is still coming.
TEST_F(Runaway, ARerunKeepsTheScrollPosition) {
    PtySession& s = start("sleep 0.3; seq 1000; sleep 0.5");
    expect_text("┌ step 1/1 — stdout, 1000 lines");
    expect_text("[NAV]");
    s.send("G");
    expect_text("│1000 ");
    s.send("r");
    expect_text("running step 1 — ");
    expect_text("[NAV]");
    EXPECT_TRUE(shows(s, "│1000 ")) << shown(s);
    quit();
}

TEST_F(Runaway, OutputPastTheLimitIsCut) {
    PtySession& s = start("head -c 629145600 /dev/zero");
    expect_text("[ERROR: output limit of 512 MiB reached]", 120s);
    s.send("o");
    expect_text("step 1: viewing stdout");
    quit();
}

TEST_F(Runaway, AStepCannotReadTheTerminal) {
    start("cat /dev/tty");
    expect_text("┌ step 1/1 [ERROR: 1] — stderr");
    expect_text("/dev/tty");
    quit();
    expect_terminal_restored();
}

// Only vurn holds the terminal: a step that could write to it would draw
// over the screen behind the screen model's back.
TEST_F(Runaway, NoDescriptorOfTheTerminalReachesAStep) {
    start("ls -l /proc/self/fd/ > fds; echo \"terminal descriptors: $(grep -c /dev/pts/ fds)\"");
    expect_text("│terminal descriptors: ");
    EXPECT_TRUE(session_->row(4).starts_with("│terminal descriptors: 0 ")) << shown(*session_) << read("fds");
    quit();
}

struct SignalCase {
    int signal;
    std::string pipeline;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << "signal " << c.signal; }

class Signals : public Runaway, public testing::WithParamInterface<SignalCase> {};

TEST_P(Signals, GiveTheTerminalBackAndStopTheStep) {
    const std::string pid_file = file("step.pid");
    PtySession& s = start(GetParam().pipeline + " echo $$ > " + pid_file + "; sleep 600");
    expect_text("running step 1 — ");
    ASSERT_TRUE(eventually(s, [&] { return !read("step.pid").empty(); }));
    const pid_t step = std::stoi(read("step.pid"));
    s.kill(GetParam().signal);
    EXPECT_EQ(s.wait_exit(k_timeout), 128 + GetParam().signal) << shown(s);
    expect_terminal_restored();
    EXPECT_TRUE(eventually(s, [&] { return kill(step, 0) != 0; })) << "the step survived";
}

// Every signal whose default would end the program, from outside.
INSTANTIATE_TEST_SUITE_P(Vurn, Signals,
                         testing::Values(SignalCase{SIGTERM, ""}, SignalCase{SIGHUP, ""},
                                         SignalCase{SIGQUIT, ""}, SignalCase{SIGINT, ""},
                                         SignalCase{SIGUSR1, ""}, SignalCase{SIGUSR2, ""},
                                         SignalCase{SIGALRM, ""}, SignalCase{SIGXCPU, ""},
                                         SignalCase{SIGRTMIN + 1, ""}),
                         [](const auto& info) { return std::to_string(info.param.signal); });

// Everything a step starts ends with it, wherever it has moved (a session
// of its own, a daemon's double fork) and whether it ignores SIGTERM or not:
// when the step ends on its own, when it is cancelled, when vurn quits. No
// zombie is left meanwhile. A job that keeps the step's output open keeps
// the step running, so the step ends on its own only where the job's output
// goes elsewhere.
TEST_F(Runaway, NothingAStepStartedOutlivesIt) {
    enum class End { OnItsOwn, Cancelled, Quit };
    const struct {
        const char* job;  // each @ stands for the marker; the text ends with a separator
        End end;
    } cases[] = {
        {"setsid sleep @ >/dev/null 2>&1 & ", End::OnItsOwn},
        {"(setsid sh -c 'sleep @ & exit' >/dev/null 2>&1 &); ", End::OnItsOwn},
        {"(trap '' TERM; sleep @) >/dev/null 2>&1 & ", End::OnItsOwn},
        {"setsid sleep @ & ", End::Cancelled},
        {"setsid sh -c \"trap '' TERM; sleep @\" & ", End::Cancelled},
        {"setsid sleep @ & ", End::Quit},
        {"(trap '' TERM; sleep @) & ", End::Quit},
        // What an ended orphan had started comes back as it dies.
        {"setsid sh -c 'setsid sleep @ & sleep @; wait' >/dev/null 2>&1 & ", End::OnItsOwn},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string marker = unique_marker(++n);
        std::string job = c.job;
        for (std::size_t at; (at = job.find('@')) != std::string::npos;) job.replace(at, 1, marker);
        SCOPED_TRACE(job);
        PtySession& s = start(job + until_running(marker) + "; echo started");
        expect_text("│started ");
        switch (c.end) {
            case End::OnItsOwn:
                break;
            case End::Cancelled:
                s.send("\x03");
                expect_text("┌ step 1/1 [ERROR: cancelled]");
                break;
            case End::Quit:
                quit();
                EXPECT_EQ(processes_with_argument(marker), std::vector<pid_t>{}) << "outlived vurn";
                continue;
        }
        EXPECT_TRUE(eventually(s, [&] { return processes_with_argument(marker).empty(); }))
            << "outlived its step\n"
            << shown(s);
        EXPECT_TRUE(eventually(s, [&] { return zombie_children(s.pid()).empty(); }))
            << "left a zombie";
        quit();
    }
}

// A job of the shell that exec'd vurn is vurn's child from the start, and
// not a step's: it is left running through the steps and after quit. (It
// ignores the SIGHUP the terminal sends as vurn, leading the session, quits.)
TEST_F(Runaway, WhatRanBeforeVurnStartedIsLeftAlone) {
    const std::string marker = unique_marker(1);
    LaunchOptions options =
        options_for({"-c", "trap '' HUP; sleep " + marker + " & exec \"$0\" \"$1\"", k_binary,
                     until_running(marker) + "; echo started"},
                    20, 100);
    options.program = "sh";
    launch(options);
    expect_text("│started ");
    quit();
    EXPECT_EQ(processes_with_argument(marker).size(), 1u) << "ended by vurn";
    for (const pid_t pid : processes_with_argument(marker)) ::kill(pid, SIGKILL);
}

// The step's shell is vurn's child: $PPID is vurn.
TEST_F(Runaway, AStepThatSignalsVurnGetsTheTerminalBack) {
    PtySession& s = start("kill -USR1 $PPID; sleep 600");
    EXPECT_EQ(s.wait_exit(k_timeout), 128 + SIGUSR1) << shown(s);
    expect_terminal_restored();
}

// Past the file size limit a write fails with EFBIG instead of ending vurn.
TEST_F(Runaway, ASaveBeyondTheFileSizeLimitFails) {
    LaunchOptions options = options_for({"-c", "ulimit -f 4 && exec " + k_binary + " 'head -c 100000 /dev/zero; echo; echo done'"},
                                        20, 100);
    options.program = "sh";
    launch(options);
    expect_text("│done ");
    session_->send("s\r");
    expect_text("save failed: File too large");
    quit();
}

// Quit right behind a save too large to be written at once: it is written
// on the way out, and its failure is told once the screen is gone.
TEST_F(Runaway, ASaveThatFailsOnTheWayOutIsReported) {
    LaunchOptions options = options_for(
        {"-c", "ulimit -f 4 && exec " + k_binary + " 'head -c 20000000 /dev/zero; echo; echo done'"}, 20, 100);
    options.program = "sh";
    PtySession& s = launch(options);
    expect_text("│done ");
    s.send("s\rq");
    EXPECT_EQ(s.wait_exit(k_timeout), 1) << shown(s);
    expect_text("save failed: File too large");
    EXPECT_FALSE(s.alt_screen());
}

TEST_F(Runaway, TermWhileIdleRestoresTheTerminal) {
    PtySession& s = start("echo hi");
    expect_text("┌ step 1/1");
    s.kill(SIGTERM);
    EXPECT_EQ(s.wait_exit(k_timeout), 128 + SIGTERM);
    expect_terminal_restored();
}

// Stopping needs a shell with job control around vurn, as a user has: the
// kernel drops a stop signal sent to an orphaned process group.
TEST_F(Runaway, StopAndContinueLeaveAndRetakeTheScreen) {
    LaunchOptions options = options_for({"--norc", "--noprofile", "-i"}, 20, 100);
    options.program = "bash";
    options.env = {{"PS1", "prompt$ "}, {"HISTFILE", "/dev/null"}};
    PtySession& s = launch(options);
    expect_text("prompt$");
    s.send(k_binary + " 'echo hi'\r");
    ASSERT_TRUE(s.wait_for([&] { return s.alt_screen() && s.row(3).starts_with("┌ step 1/1"); }, k_timeout))
        << shown(s);
    const pid_t vurn = child_running(s.pid(), k_binary);
    ASSERT_GT(vurn, 0);

    // The precondition: bash runs vurn as a foreground job of its own.
    const ProcIds job = proc_ids(vurn);
    const ProcIds shell = proc_ids(s.pid());
    if (job.pgrp == shell.pgrp || job.tpgid != job.pgrp) {
        GTEST_SKIP() << "bash did not start vurn as a job of its own (no job control here): vurn pgrp "
                     << job.pgrp << ", terminal's " << job.tpgid << ", bash pgrp " << shell.pgrp;
    }

    // On a loaded machine a stop signal has been seen to go unanswered in
    // rare runs; a second one is sent before the test gives up.
    bool stopped = false;
    for (int attempt = 0; attempt < 3 && !stopped; ++attempt) {
        kill(vurn, SIGTSTP);
        stopped = s.wait_for_text("Stopped", 3s);
    }
    ASSERT_TRUE(stopped) << shown(s);
    EXPECT_TRUE(s.wait_for([&] { return !s.alt_screen() && s.cursor_visible(); }, k_timeout)) << shown(s);
    s.send("fg\r");
    ASSERT_TRUE(s.wait_for([&] { return s.alt_screen() && s.row(3).starts_with("┌ step 1/1"); }, k_timeout))
        << shown(s);
    EXPECT_FALSE(s.cursor_visible());
    s.send("u");
    expect_text("output wrapping: ON");
    s.send("q");
    EXPECT_TRUE(s.wait_for([&] { return !s.alt_screen() && s.cursor_visible(); }, k_timeout)) << shown(s);
}

}  // namespace
}  // namespace vurn
