// Steps that run for a while, through the real binary: their output streams
// into the pane, and keys act at once while they run.
#include <gtest/gtest.h>
#include <signal.h>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

class LiveRun : public Vurn {
protected:
    PtySession& start(const std::string& pipeline) {
        return launch(options_for({pipeline}, 20, 100));
    }
};

TEST_F(LiveRun, TheFirstLinesShowBeforeTheStepEnds) {
    PtySession& s = start("for i in $(seq 1 100); do echo line $i; sleep 0.1; done");
    expect_text("│line 3 ");
    EXPECT_TRUE(s.screen_text().find("running step 1 — ") != std::string::npos) << shown(s);
    // The line count in the title follows the stream.
    expect_text("— stdout, 5 lines");
    quit();
}

TEST_F(LiveRun, ScrollingAndWrappingActDuringARun) {
    PtySession& s = start("seq 1 100; sleep 600");
    expect_text("running step 1 — ");
    expect_text("— stdout, 100 lines");
    s.send("j");
    EXPECT_TRUE(s.wait_for([&] { return s.row(4) == "│2" + std::string(97, ' ') + "│"; }, k_timeout)) << shown(s);
    s.send("u");
    expect_text("output wrapping: ON");
    EXPECT_TRUE(s.row(3).find("— wrap ") != std::string::npos) << shown(s);
    quit();
}

TEST_F(LiveRun, AnEarlierCleanStepShowsAtOnceWhileALaterOneRuns) {
    PtySession& s = start("echo first | sleep 600");
    expect_text("│first ");
    s.send("\x1b[C");
    expect_text("running step 2 — ");
    s.send("\x1b[D");
    expect_text("┌ step 1/2 — stdout, 1 lines");
    expect_text("│first ");
    EXPECT_TRUE(s.screen_text().find("running step 2 — ") != std::string::npos)
        << "the run goes on\n"
        << shown(s);
    quit();
}

TEST_F(LiveRun, AnEditDuringARunStopsTheObsoleteRunAndShowsTheNewResult) {
    PtySession& s = start("echo $$ > shell.pid; exec sleep 600");
    const pid_t old_run = step_pid("shell.pid");
    expect_text("running step 1 — ");
    s.send("e");
    expect_text("┌ EDIT step 1 / 1");
    s.send(std::string(60, '\x7f') + "echo new\r");
    expect_text("│new ");
    EXPECT_TRUE(gone(old_run)) << "the obsolete run is still there";
    EXPECT_EQ(s.screen_text().find("running step"), std::string::npos) << shown(s);
    quit();
}

TEST_F(LiveRun, QuitDuringARunLeavesNothingRunning) {
    PtySession& s = start("echo $$ > shell.pid; sleep 600 & echo $! > job.pid; wait");
    const pid_t shell = step_pid("shell.pid");
    const pid_t job = step_pid("job.pid");
    expect_text("running step 1 — ");
    quit();
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
    EXPECT_TRUE(gone(shell));
    EXPECT_TRUE(gone(job));
}

TEST_F(LiveRun, TheSubshellStopsTheRunFirstAndRerunsAfter) {
    // Stands in for the user's shell and exits at once with 0, the number expected in the message
    // below.
    const std::string shell = executable("shell.sh", "#!/bin/sh\nexit 0\n");
    // Each run appends its pid, so a second line in the file shows that the step has run again.
    LaunchOptions options = options_for({"echo $$ >> shells.pid; exec sleep 600"}, 20, 100);
    options.env = {{"SHELL", shell}};
    PtySession& s = launch(options);
    const pid_t first = step_pid("shells.pid");
    s.send("b");
    expect_text("returned from " + shell + " (0)");
    EXPECT_TRUE(gone(first)) << "the run went on under the subshell";
    // The first and last newline differ only once there are two of them, that is, two recorded
    // runs. In an empty file both searches give npos and the wait goes on.
    EXPECT_TRUE(eventually(s, [&] { return read("shells.pid").find('\n') != read("shells.pid").rfind('\n'); }))
        << "the step did not run again";
    quit();
}

TEST_F(LiveRun, ASaveDuringARunWritesWhatCameSoFar) {
    PtySession& s = start("echo partial; exec sleep 600");
    expect_text("│partial ");
    // The return accepts the name the prompt offers, step1.out. "partial" and its newline are the
    // 8 bytes in the message.
    s.send("s\r");
    expect_text("saved 8 bytes of stdout from step 1 to step1.out (so far: the step is still running)");
    EXPECT_EQ(read("step1.out"), "partial\n");
    quit();
}

// A large save is written in parts: keys act meanwhile, and quitting
// before it is done still leaves the whole file.
TEST_F(LiveRun, ALargeSaveGoesOnWhileKeysAct) {
    PtySession& s = start("head -c 300000000 /dev/zero");
    // Done: the help line is back where the running line was.
    expect_text("running step 1 — ");
    EXPECT_TRUE(s.wait_for([&] { return has_row_starting(s, "[NAV]"); }, 60s)) << shown(s);
    s.send("s\ru");
    expect_text("— wrap ");
    s.send("q");
    EXPECT_EQ(s.wait_exit(60s), 0) << shown(s);
    EXPECT_EQ(std::filesystem::file_size(file("step1.out")), 300000000u);
}

TEST_F(LiveRun, TheSearchFollowsTheGrowingText) {
    // The items take about 1.5 s to arrive, so the search starts on a part of them and its total
    // has to grow to 11 without another key. The final sleep keeps the step running meanwhile.
    PtySession& s = start("for i in $(seq 1 30); do echo item $i; sleep 0.05; done; sleep 600");
    expect_text("│item 1 ");
    s.send("/item 2\r");
    // item 2 and item 20 .. 29 once they have come.
    expect_text("/item 2: 1/11");
    quit();
}

// A Ctrl+C meant to cancel lands just after the run ended: it does not
// quit, the next one does. After a run whose running line never showed,
// Ctrl+C quits at once, as before.
TEST_F(LiveRun, CtrlCJustAfterARunEndedDoesNotQuit) {
    PtySession& s = start("sleep 0.8; echo finished");
    ASSERT_TRUE(s.wait_for_text("Ctrl+C to cancel: sleep 0.8; echo finished", k_timeout))
        << shown(s);
    // Sent as soon as the end shows (the help line back in the bottom row;
    // the output alone may show while the run still ends), well within the
    // second.
    ASSERT_TRUE(s.wait_for_text("[NAV]", k_timeout)) << shown(s);
    EXPECT_TRUE(s.screen_text().find("│finished ") != std::string::npos) << shown(s);
    s.send("\x03");
    expect_text("step 1 had already finished");
    EXPECT_TRUE(s.screen_text().find("[ERROR") == std::string::npos) << shown(s);
    s.send("\x03");
    EXPECT_EQ(s.wait_exit(k_timeout), 0) << shown(s);

    // The check holds only for a Ctrl+C within the second after a run that
    // drew no running line: on a machine too slow for either, it is tried
    // again.
    bool checked = false;
    for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        PtySession& quick = start("echo quick");
        ASSERT_TRUE(quick.wait_for_text("│quick ", k_timeout)) << shown(quick);
        ASSERT_TRUE(settled(quick)) << shown(quick);
        if (quick.output().find("Ctrl+C to cancel") != std::string::npos) continue;
        quick.send("\x03");
        if (std::chrono::steady_clock::now() - started > 900ms) continue;
        checked = true;
        EXPECT_EQ(quick.wait_exit(k_timeout), 0) << shown(quick);
    }
    EXPECT_TRUE(checked) << "no run was quick enough to check on";
}

}  // namespace
}  // namespace vurn
