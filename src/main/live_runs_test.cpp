// Runs carried out with real shells, served as the main loop serves them:
// here, how the runs after a pin read the pinned step's stdout.
#include "main/live_runs.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "pipeline/step_ops.hpp"

namespace vurn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The program ignores SIGPIPE, so that a feed whose reader is gone fails
// with EPIPE instead of ending it; so do these tests.
class LiveRunsTest : public ::testing::Test {
  protected:
    void SetUp() override { old_ = ::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { ::signal(SIGPIPE, old_); }

  private:
    sighandler_t old_ = SIG_DFL;
};

// Serves the runs as the loop would, until none goes (at most 20 s).
void serve(LiveRuns& runs, std::vector<Step>& steps) {
    const Clock::time_point until = Clock::now() + 20s;
    std::vector<pollfd> fds;
    while (runs.running() && Clock::now() < until) {
        fds.clear();
        runs.add_poll_fds(fds);
        ::poll(fds.data(), fds.size(), 50);
        runs.service(steps, Clock::now(), SIZE_MAX);
    }
    EXPECT_FALSE(runs.running()) << "the runs did not end";
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Readers of every kind get the pinned bytes from the first one, and none
// holds the loop: one that reads all, one that stops early, one that never
// reads, one that waits before it reads.
TEST_F(LiveRunsTest, AStepAfterAPinReadsThePinnedOutputThroughAPipe) {
    struct Case {
        std::string reader;
        std::string out;
    } cases[] = {
        {"wc -c", "1988895\n"},
        {"tail -n 1", "300000\n"},
        {"head -n 1", "1\n"},
        {"exec <&-; echo closed", "closed\n"},
        {"sleep 0.3; wc -l", "300000\n"},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps = build_steps("seq 300000 | " + c.reader);
        steps[0].pinned = true;
        LiveRuns runs;
        runs.run_up_to(steps, 1);
        serve(runs, steps);
        EXPECT_EQ(steps[0].out.size(), 1988895u) << c.reader;
        EXPECT_EQ(steps[1].out, c.out) << c.reader;
        EXPECT_FALSE(steps[1].error) << c.reader;
    }
}

// Piped data stays the first step's input; the steps after the pin read
// the pin, so the source runs only for the steps up to it.
TEST_F(LiveRunsTest, PipedInputFeedsTheFirstStepAndThePinTheStepsAfterIt) {
    const std::string log = testing::TempDir() + "vurn_pin_input_log";
    std::filesystem::remove(log);
    Bytes input = Bytes::shared("vurn-test-input");
    input.append("b\na\nc\n");
    const int sealed = input.seal();
    ASSERT_GE(sealed, 0);

    std::vector<Step> steps =
        build_steps("{ cat; echo run >> " + log + "; } | sort | head -n 2 | tr a-z A-Z");
    steps[1].pinned = true;
    LiveRuns runs;
    runs.use_input(sealed);
    runs.run_up_to(steps, 3);
    serve(runs, steps);
    EXPECT_EQ(steps[0].out, "b\na\nc\n");
    EXPECT_EQ(steps[1].out, "a\nb\nc\n");
    EXPECT_EQ(steps[2].out, "a\nb\n");
    EXPECT_EQ(steps[3].out, "A\nB\n");
    EXPECT_EQ(file_text(log), "run\nrun\n");
    std::filesystem::remove(log);
}

TEST_F(LiveRunsTest, ACancelledPinnedStepFailsTheStepsAfterIt) {
    std::vector<Step> steps = build_steps("echo early; sleep 10 | cat");
    steps[0].pinned = true;
    LiveRuns runs;
    runs.run_up_to(steps, 1);
    const Clock::time_point until = Clock::now() + 10s;
    while (steps[0].out.empty() && Clock::now() < until) {
        std::vector<pollfd> fds;
        runs.add_poll_fds(fds);
        ::poll(fds.data(), fds.size(), 50);
        runs.service(steps, Clock::now(), SIZE_MAX);
    }
    ASSERT_TRUE(runs.cancel(steps));
    serve(runs, steps);
    EXPECT_EQ(steps[0].error, "cancelled");
    EXPECT_EQ(steps[0].out, "early\n");
    EXPECT_EQ(steps[1].error, "upstream step failed");
}

// While a later step still reads the pinned bytes, the pinned step runs
// again, or goes: the reading run is dropped, never fed from bytes that
// are gone, and the step comes out right afterwards.
TEST_F(LiveRunsTest, APinnedStepThatChangesWhileReadStopsTheReader) {
    struct Case {
        const char* what;
        void (*change)(std::vector<Step>&);
        std::size_t reader;
        std::string out;
    } cases[] = {
        {"run again", [](std::vector<Step>& s) { mark_dirty(s[0]); }, 1, "300000\n"},
        {"deleted", [](std::vector<Step>& s) { delete_step(s, 0); }, 0, "0\n"},
        {"edited", [](std::vector<Step>& s) { store_command(s, 0, "seq 5"); }, 1, "5\n"},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps = build_steps("seq 300000 | sleep 0.2; wc -l");
        steps[0].pinned = true;
        LiveRuns runs;
        runs.run_up_to(steps, 0);
        serve(runs, steps);
        runs.run_up_to(steps, 1);
        ASSERT_TRUE(runs.running()) << c.what;
        c.change(steps);
        runs.run_up_to(steps, c.reader);
        serve(runs, steps);
        EXPECT_EQ(steps[c.reader].out, c.out) << c.what;
        EXPECT_FALSE(steps[c.reader].error) << c.what;
    }
}

}  // namespace
}  // namespace vurn
