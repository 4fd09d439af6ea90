#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "platform/orphans.hpp"
#include "platform/test_processes.hpp"

namespace vurn {
namespace {

TEST(RunCaptured, StopsTheWholeGroupWhenTheWatchCancels) {
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(write(keys[1], "x", 1), 1);
    RunWatch watch;
    watch.input_fd = keys[0];
    int asked = 0;
    watch.on_input = [&] {
        char c;
        EXPECT_EQ(read(keys[0], &c, 1), 1);
        return ++asked == 1;
    };
    // A grandchild in the same group that would outlive the shell.
    const ProcessResult run = run_captured({"sh", "-c", "echo started; sleep 600 & echo $!; wait"}, watch);
    close(keys[0]);
    close(keys[1]);
    EXPECT_EQ(run.stopped, StopReason::Cancelled);
    EXPECT_EQ(asked, 1);
    const std::size_t newline = run.out.view().find('\n');
    if (newline != std::string::npos && run.out.size() > newline + 1) {
        const pid_t sleeper = std::stoi(std::string(run.out.view().substr(newline + 1)));
        EXPECT_TRUE(ends_soon(sleeper)) << "the background sleep survived";
    }
}

// Runs the script and cancels it as a user would, with a key typed once
// the run has shown that it is running.
ProcessResult run_and_cancel(const std::string& script) {
    int keys[2];
    if (pipe(keys) != 0) return {};
    RunWatch watch;
    watch.input_fd = keys[0];
    watch.on_input = [] { return true; };
    watch.on_progress = [&](std::chrono::milliseconds, std::size_t) {
        [[maybe_unused]] ssize_t n = write(keys[1], "x", 1);
    };
    ProcessResult run = run_captured({"sh", "-c", script}, watch);
    close(keys[0]);
    close(keys[1]);
    return run;
}

// The same, once the script has written something.
ProcessResult run_and_cancel_once_it_writes(const std::string& script) {
    int keys[2];
    if (pipe(keys) != 0) return {};
    RunWatch watch;
    watch.input_fd = keys[0];
    watch.on_input = [] { return true; };
    watch.on_progress = [&](std::chrono::milliseconds, std::size_t bytes) {
        if (bytes > 0) [[maybe_unused]]
            ssize_t n = write(keys[1], "x", 1);
    };
    ProcessResult run = run_captured({"sh", "-c", script}, watch);
    close(keys[0]);
    close(keys[1]);
    return run;
}

TEST(RunCaptured, TermIgnoringGroupsAreKilled) {
    const ProcessResult run = run_and_cancel("trap '' TERM; while :; do sleep 1; done");
    EXPECT_EQ(run.stopped, StopReason::Cancelled);
    EXPECT_EQ(run.outcome, ProcessResult::Outcome::Signaled);
    EXPECT_EQ(run.signal, SIGKILL);
}

// Far more than one pipe's worth on each stream, so that the bytes arrive in
// many reads of both sizes.
TEST(RunCaptured, KeepsEveryByteOfLongStreamsInOrder) {
    std::string numbers;
    for (int i = 1; i <= 300000; ++i) numbers += std::to_string(i) + "\n";
    const ProcessResult run = run_captured({"sh", "-c", "seq 300000; seq 300000 >&2"});
    EXPECT_EQ(run.outcome, ProcessResult::Outcome::Exited);
    EXPECT_TRUE(run.out == numbers);
    EXPECT_TRUE(run.err == numbers);
}

// The runner waits as a batch task; neither the step nor the caller may
// keep that, and a policy the caller chose is left as it was.
TEST(RunCaptured, KeepsTheSchedulingPolicies) {
    for (const int policy : {SCHED_OTHER, SCHED_BATCH}) {
        const sched_param none{};
        ASSERT_EQ(sched_setscheduler(0, policy, &none), 0);
        // Field 41 of the stat file is the policy's number.
        const ProcessResult run = run_captured({"sh", "-c", "cut -d' ' -f41 /proc/self/stat"});
        EXPECT_EQ(sched_getscheduler(0), policy);
        sched_setscheduler(0, SCHED_OTHER, &none);
        EXPECT_TRUE(run.out == std::to_string(policy) + "\n") << run.out;
    }
}

TEST(RunCaptured, KeepsOnlyTheLimitOfAStream) {
    RunWatch watch;
    watch.output_limit = 100000;
    const ProcessResult run = run_captured({"sh", "-c", "echo small >&2; yes"}, watch);
    EXPECT_EQ(run.stopped, StopReason::OutputLimit);
    EXPECT_EQ(run.out.size(), 100000u);
    EXPECT_EQ(run.out.view().substr(0, 4), "y\ny\n");
    EXPECT_EQ(run.err, "small\n");
}

TEST(RunCaptured, ReportsProgressOfSlowRuns) {
    RunWatch watch;
    std::vector<std::size_t> seen;
    std::chrono::milliseconds first{0};
    watch.on_progress = [&](std::chrono::milliseconds elapsed, std::size_t bytes) {
        if (seen.empty()) first = elapsed;
        seen.push_back(bytes);
    };
    const ProcessResult run = run_captured({"sh", "-c", "printf abc; sleep 0.5"}, watch);
    EXPECT_EQ(run.stopped, StopReason::None);
    EXPECT_EQ(run.out, "abc");
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(first.count(), 200);
    EXPECT_EQ(seen.back(), 3u);

    seen.clear();
    run_captured({"true"}, watch);
    EXPECT_TRUE(seen.empty());
}

TEST(RunCaptured, ReportsSpawnFailures) {
    const ProcessResult run = run_captured({"/nonexistent/program"});
    EXPECT_EQ(run.outcome, ProcessResult::Outcome::SpawnFailed);
    EXPECT_EQ(run.spawn_error, "No such file or directory");
}

// Runs the script while this process ignores `signal`.
ProcessResult run_ignoring(int signal, const std::string& script) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(signal, &ignore, &old);
    ProcessResult run = run_captured({"sh", "-c", script});
    sigaction(signal, &old, nullptr);
    return run;
}

TEST(RunCaptured, ChildrenGetDefaultSignalDispositions) {
    const ProcessResult run = run_ignoring(SIGPIPE, "yes | head -c 4 >/dev/null");
    // With SIGPIPE inherited as ignored, `yes` would spin on EPIPE errors
    // and print complaints on stderr.
    EXPECT_EQ(run.err, "");
}

TEST(RunCaptured, BackgroundJobsEndWithTheirShell) {
    const ProcessResult run = run_captured({"sh", "-c", "sleep 287 >/dev/null 2>&1 & echo $!"});
    ASSERT_EQ(run.outcome, ProcessResult::Outcome::Exited);
    const pid_t job = std::stoi(std::string(run.out.view()));
    EXPECT_TRUE(ends_soon(job)) << "the background sleep outlived its step";
}

TEST(RunCaptured, CancelStillWorksAfterTheShellClosedItsOutput) {
    const ProcessResult run = run_and_cancel("echo early; exec >&- 2>&-; sleep 600");
    EXPECT_EQ(run.stopped, StopReason::Cancelled);
    EXPECT_EQ(run.out, "early\n");
}

TEST(RunCaptured, AnExitCodeNeverSeenIsNotSuccess) {
    const ProcessResult run = run_ignoring(SIGCHLD, "exit 3");
    EXPECT_FALSE(run.outcome == ProcessResult::Outcome::Exited && run.exit_code == 0);
}

// Jobs that leave the step's process group, or ignore SIGTERM, end with
// their step whether it exits on its own or is cancelled: none of them is
// left, and none stays a zombie. Each job is seen running before the step
// goes on; its output goes elsewhere, or the step would go on as long as it
// holds the step's pipes.
TEST(RunCaptured, NothingTheStepStartedOutlivesIt) {
    const struct {
        const char* what;
        const char* job;  // @ stands for the marker
    } cases[] = {
        {"a job in a session of its own", "setsid sleep @ >/dev/null 2>&1 &"},
        {"a daemon's double fork", "(setsid sh -c 'sleep @ & exit' >/dev/null 2>&1 &)"},
        {"a job of the group that ignores SIGTERM", "(trap '' TERM; sleep @) >/dev/null 2>&1 &"},
        {"an escaped job that ignores SIGTERM",
         "setsid sh -c \"trap '' TERM; sleep @\" >/dev/null 2>&1 &"},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const bool cancelled : {false, true}) {
            const std::string marker = unique_marker(++n);
            std::string job = c.job;
            job.replace(job.find('@'), 1, marker);
            SCOPED_TRACE(std::string(c.what) + (cancelled ? ", cancelled" : ", ending on its own"));
            const std::string script =
                job + "\n" + until_running(marker) + "; echo hi" + (cancelled ? "; sleep 600" : "");
            const ProcessResult run = cancelled ? run_and_cancel_once_it_writes(script)
                                                : run_captured({"sh", "-c", script});
            EXPECT_EQ(run.out, "hi\n");
            EXPECT_EQ(run.stopped, cancelled ? StopReason::Cancelled : StopReason::None);
            EXPECT_EQ(processes_with_argument(marker), std::vector<pid_t>{})
                << "the job outlived its step";
            EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
        }
    }
}

// An orphan that dies of its SIGTERM gives back what it had started in a
// session of its own: that is ended too before the step's run returns.
TEST(RunCaptured, WhatAnEndedOrphanHadStartedEndsToo) {
    const std::string escaped = unique_marker(1), held = unique_marker(2);
    const ProcessResult run =
        run_captured({"sh", "-c",
                      "setsid sh -c 'setsid sleep " + escaped + " & sleep " + held +
                          "; wait' >/dev/null 2>&1 &\n" + until_running(escaped) + "; " +
                          until_running(held) + "; echo hi"});
    EXPECT_EQ(run.out, "hi\n");
    EXPECT_EQ(processes_with_argument(escaped), std::vector<pid_t>{})
        << "the orphan's child escaped";
    EXPECT_EQ(processes_with_argument(held), std::vector<pid_t>{});
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

// A child the program had before its first run (a process substitution it
// writes to, a job of the shell that exec'd it) is no orphan of any run:
// neither the end of a run nor the signal handlers' kill touch it.
TEST(RunCaptured, ChildrenFromBeforeTheFirstRunAreLeftAlone) {
    const std::string marker = unique_marker(3);
    const pid_t before = ::fork();
    if (before == 0) {
        ::execlp("sleep", "sleep", marker.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(before, 0);
    ASSERT_TRUE(soon([&] { return processes_with_argument(marker).size() == 1; }));
    const ProcessResult run = run_captured({"sh", "-c", "true"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(::waitpid(before, nullptr, WNOHANG), 0) << "ended with the first run";
    // A SIGKILL sent first would be the one it dies of.
    kill_orphans_for_handlers();
    ::kill(before, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(before, &status, 0), before);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "killed by the handlers' kill";
}

// Where a loop tends the orphans, a run that leaves one ignoring SIGTERM
// returns without waiting for its grace; the loop ends it.
TEST(RunCaptured, OrphansLeftToALoopEndThere) {
    const std::string marker = unique_marker(4);
    RunWatch watch;
    watch.loop_tends_orphans = true;
    const ProcessResult run = run_captured(
        {"sh", "-c",
         "(trap '' TERM; exec sleep " + marker + ") >/dev/null 2>&1 & " + until_running(marker)},
        watch);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(processes_with_argument(marker).size(), 1u) << "waited for the orphan";
    ASSERT_TRUE(orphans_deadline()) << "the orphan is not ending";
    EXPECT_TRUE(soon([] {
        tend_orphans(std::chrono::steady_clock::now());
        return !orphans_deadline();
    })) << "the loop never ended it";
    EXPECT_EQ(processes_with_argument(marker), std::vector<pid_t>{});
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

TEST(RunInherited, ReturnsTheExitCode) {
    const ProcessResult run = run_inherited({"sh", "-c", "exit 7"});
    EXPECT_EQ(run.outcome, ProcessResult::Outcome::Exited);
    EXPECT_EQ(run.exit_code, 7);
    EXPECT_EQ(describe_signal(9), "killed by signal 9 (Killed)");
}

// A shell without job control stops with the child it runs in its group
// (Ctrl+Z); when it is continued, so is that child.
TEST(RunInherited, AStoppedShellGoesOnWithItsGroup) {
    const ProcessResult run =
        run_inherited({"sh", "-c",
                       "sleep 600 & kill -STOP 0; state=$(grep State /proc/$!/status); kill $!; "
                       "case $state in *stopped*) exit 1;; esac"});
    EXPECT_EQ(run.outcome, ProcessResult::Outcome::Exited);
    EXPECT_EQ(run.exit_code, 0) << "the shell's child was left stopped";
}

}  // namespace
}  // namespace vurn
