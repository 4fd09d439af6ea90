#include "platform/captured_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/orphans.hpp"
#include "platform/process.hpp"
#include "platform/test_processes.hpp"

namespace vurn {
namespace {

using Clock = CapturedRun::Clock;
using namespace std::chrono_literals;

struct Outcome {
    Bytes out, err;
    ProcessResult result;
    int wakeups = 0;
};

// Drives the run as the main loop does: waits on what it says, pumps, looks
// for its end. `act` runs after each wake-up and may stop the run.
Outcome drive(CapturedRun& run, const std::function<void(CapturedRun&, Outcome&)>& act = {},
              std::size_t limit = k_output_limit) {
    Outcome o;
    const auto give_up = Clock::now() + 20s;
    while (!run.poll_end(Clock::now()) && Clock::now() < give_up) {
        std::vector<pollfd> fds;
        run.add_poll_fds(fds);
        const auto due = run.deadline();
        int timeout = 100;
        if (due) timeout = static_cast<int>(std::clamp<long long>((*due - Clock::now()) / 1ms + 1, 0, 100));
        ::poll(fds.data(), fds.size(), timeout);
        ++o.wakeups;
        run.pump(o.out, o.err, limit, std::size_t{1} << 20);
        tend_orphans(Clock::now());
        if (act) act(run, o);
    }
    o.result = run.result();
    return o;
}

std::vector<std::string> sh(std::string script) { return {"sh", "-c", std::move(script)}; }

TEST(CapturedRun, ReadsBothStreamsAndTheExitWithoutBlocking) {
    CapturedRun run(sh("echo out; echo err >&2; exit 4"));
    const Outcome o = drive(run);
    EXPECT_EQ(o.out, "out\n");
    EXPECT_EQ(o.err, "err\n");
    EXPECT_EQ(o.result.outcome, ProcessResult::Outcome::Exited);
    EXPECT_EQ(o.result.exit_code, 4);
}

TEST(CapturedRun, AProgramThatCannotStartHasEndedAtOnce) {
    CapturedRun run({"/nonexistent-dir-for-vurn/x"});
    EXPECT_TRUE(run.poll_end(Clock::now()));
    EXPECT_EQ(run.result().outcome, ProcessResult::Outcome::SpawnFailed);
    EXPECT_EQ(run.result().spawn_error, "No such file or directory");
}

// A shell that closed its streams but goes on is still watched, and one
// that stops itself is continued.
TEST(CapturedRun, AShellThatClosesItsStreamsOrStopsItselfStillEnds) {
    CapturedRun closed(sh("exec >&- 2>&-; sleep 0.2; exit 3"));
    EXPECT_EQ(drive(closed).result.exit_code, 3);
    CapturedRun stopped(sh("kill -STOP $$; echo after"));
    EXPECT_EQ(drive(stopped).out, "after\n");
}

TEST(CapturedRun, AStopKeepsWhatWasWrittenAndEndsTheWholeGroup) {
    CapturedRun run(sh("echo started; sleep 600 & echo $!; trap '' TERM; wait"));
    const Outcome o = drive(run, [](CapturedRun& r, Outcome& o) {
        if (o.out.view().find('\n') != o.out.view().rfind('\n')) r.stop(StopReason::Cancelled, o.out, o.err, k_output_limit);
    });
    EXPECT_EQ(o.result.stopped, StopReason::Cancelled);
    ASSERT_TRUE(o.out.view().starts_with("started\n")) << o.out;
    const pid_t sleeper = std::stoi(std::string(o.out.view().substr(8)));
    EXPECT_TRUE(ends_soon(sleeper)) << "the background job survived";
}

TEST(CapturedRun, AStreamPastTheLimitIsCutAndStopsTheRun) {
    CapturedRun run(sh("exec yes"));
    const Outcome o = drive(run, {}, 100000);
    EXPECT_EQ(o.out.size(), 100000u);
    EXPECT_EQ(o.result.stopped, StopReason::OutputLimit);
}

// A run ends with its shell: what it left in the background is ended too.
TEST(CapturedRun, BackgroundJobsEndWithTheirStep) {
    CapturedRun run(sh("sleep 600 >/dev/null 2>&1 & echo $!"));
    const Outcome o = drive(run);
    EXPECT_TRUE(ends_soon(std::stoi(std::string(o.out.view())))) << "the background job survived";
}

// The pid a run's shell writes as its first line.
pid_t first_line_pid(CapturedRun& run) {
    Outcome o;
    while (o.out.view().find('\n') == std::string_view::npos && !run.poll_end(Clock::now())) {
        std::vector<pollfd> fds;
        run.add_poll_fds(fds);
        ::poll(fds.data(), fds.size(), 100);
        run.pump(o.out, o.err, k_output_limit, 1 << 20);
    }
    return std::stoi(std::string(o.out.view()));
}

TEST(CapturedRun, FinishingNowLeavesNothingBehind) {
    pid_t shell = 0;
    {
        CapturedRun run(sh("echo $$; trap '' TERM; while :; do sleep 1; done"));
        shell = first_line_pid(run);
    }  // the destructor stops it and waits
    EXPECT_NE(::kill(shell, 0), 0) << "the shell is still there";
}

// What a handler ending the program kills: every run still going, however
// many others (a completion, obsolete runs) started and ended meanwhile.
TEST(CapturedRun, EveryRunInProgressStaysKnownToTheSignalHandlers) {
    CapturedRun live(sh("echo $$; exec sleep 600"));
    const pid_t shell = first_line_pid(live);
    for (int i = 0; i < 100; ++i) {
        CapturedRun quick(sh("true"));
        EXPECT_EQ(drive(quick).result.exit_code, 0);
    }
    kill_running_groups();
    EXPECT_TRUE(ends_soon(shell)) << "the run in progress was forgotten";
}

// Tends the orphans as the loop does until none is ending any more.
void tend_until_none_ends() {
    const auto give_up = Clock::now() + 20s;
    while (orphans_deadline() && Clock::now() < give_up) {
        ::poll(nullptr, 0, 10);
        tend_orphans(Clock::now());
    }
}

// Runs are one at a time, but a completion's run can start and end while a
// step's run goes: what came back meanwhile may be the step's, so it is left
// running until no run goes any more, and ends then.
TEST(CapturedRun, OrphansLeftWhileAnotherRunGoesEndWithTheLastRun) {
    const std::string marker = unique_marker(1);
    CapturedRun live(sh("echo $$; exec sleep 600"));
    first_line_pid(live);
    const ProcessResult quick =
        run_captured(sh("setsid sleep " + marker + " >/dev/null 2>&1 & " + until_running(marker)));
    EXPECT_EQ(quick.exit_code, 0);
    EXPECT_EQ(processes_with_argument(marker).size(), 1u)
        << "ended while a run it may belong to still goes";

    Bytes none;
    live.stop(StopReason::Cancelled, none, none, 0);
    drive(live);
    tend_until_none_ends();
    EXPECT_EQ(processes_with_argument(marker), std::vector<pid_t>{}) << "outlived the last run";
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

// An orphan that ends on its own while its run goes is reaped at once.
TEST(CapturedRun, AnOrphanThatEndsDuringItsRunLeavesNoZombie) {
    const std::string marker = unique_marker(2);
    CapturedRun live(sh("(setsid sh -c 'sleep 0.2' " + marker + " >/dev/null 2>&1 &); " +
                        until_running(marker) + "; echo $$; exec sleep 600"));
    const pid_t shell = first_line_pid(live);
    EXPECT_TRUE(soon([&] { return processes_with_argument(marker).empty(); }))
        << "the orphan never ended";
    EXPECT_TRUE(soon([] {
        tend_orphans(Clock::now());
        return zombie_children().empty();
    })) << "left a zombie";
    EXPECT_EQ(::kill(shell, 0), 0) << "the run's own shell was taken for an orphan";
    Bytes none;
    live.stop(StopReason::Cancelled, none, none, 0);
    EXPECT_EQ(drive(live).result.stopped, StopReason::Cancelled);
}

// The last run's orphans may still be ending when the next run starts:
// what comes back while that run goes may be its own, and goes on with it,
// through the others' grace and their reaping.
TEST(CapturedRun, ARunsOrphansGoOnWhileTheLastRunsEnd) {
    const std::string stubborn = unique_marker(3), job = unique_marker(4);
    CapturedRun first(sh("(trap '' TERM; exec sleep " + stubborn + ") >/dev/null 2>&1 & " +
                         until_running(stubborn)));
    EXPECT_EQ(drive(first).result.exit_code, 0);
    ASSERT_TRUE(orphans_deadline()) << "the last run's orphan is not ending";
    CapturedRun second(sh("(setsid sleep " + job + " >/dev/null 2>&1 &); " + until_running(job) +
                          "; echo $$; exec sleep 600"));
    first_line_pid(second);
    const auto until = Clock::now() + 3 * k_kill_grace;
    while (Clock::now() < until) {
        ::poll(nullptr, 0, 10);
        tend_orphans(Clock::now());
    }
    EXPECT_EQ(processes_with_argument(stubborn), std::vector<pid_t>{}) << "outlived its grace";
    EXPECT_EQ(processes_with_argument(job).size(), 1u) << "ended while its run goes";

    Bytes none;
    second.stop(StopReason::Cancelled, none, none, 0);
    drive(second);
    tend_until_none_ends();
    EXPECT_EQ(processes_with_argument(job), std::vector<pid_t>{}) << "outlived its run";
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

// A run's shell that has exited while a job of it holds its pipes stays a
// zombie until the run ends; an orphan that exits meanwhile does not.
TEST(CapturedRun, OrphansEndingWhileTheShellWaitsForItsPipesLeaveNoZombie) {
    const std::string marker = unique_marker(5);
    CapturedRun live(sh("(setsid sh -c 'sleep 0.3' " + marker + " >/dev/null 2>&1 &); " +
                        until_running(marker) + "; echo $$; sleep 600 & exit 0"));
    const pid_t shell = first_line_pid(live);
    EXPECT_TRUE(soon([&] {
        const std::vector<pid_t> zombies = zombie_children();
        return std::find(zombies.begin(), zombies.end(), shell) != zombies.end();
    })) << "the shell never exited";
    EXPECT_TRUE(soon([&] { return processes_with_argument(marker).empty(); }))
        << "the orphan never ended";
    EXPECT_TRUE(soon([&] {
        tend_orphans(Clock::now());
        return zombie_children() == std::vector<pid_t>{shell};
    })) << "the orphan stayed a zombie";
    Bytes none;
    live.stop(StopReason::Cancelled, none, none, 0);
    EXPECT_EQ(drive(live).result.stopped, StopReason::Cancelled);
    tend_until_none_ends();  // the shell's job had come back to us when the shell exited
    EXPECT_EQ(zombie_children(), std::vector<pid_t>{});
}

}  // namespace
}  // namespace vurn
