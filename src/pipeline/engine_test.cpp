/*
 * Checks how a pipeline's steps are run and what each step shows afterwards, at two levels. The
 * first half hands `run_steps_up_to` a runner that starts real shell commands, then reads output,
 * error, dirty flag and shown stream from the steps. The second half starts no process: a test
 * sets `queue.target`, calls `plan` to learn what to stop or start, writes bytes into the running
 * step, reports the end through `finish_run` and calls `plan` again. Both halves keep all results
 * in the steps themselves, so a second run in the same test starts from what the first one left
 * behind.
 */
#include "pipeline/engine.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pipeline/step.hpp"
#include "pipeline/step_ops.hpp"

namespace vurn {
namespace {

struct Pipeline {
    std::vector<Step> steps;
};

Pipeline app_of(const std::string& pipeline) { return {build_steps(pipeline)}; }

// Passes `input` straight on to the shell, so a step that reads a pinned step's stdout gets those
// bytes. The position is ignored here; `run_recording` is the variant that keeps it.
void run_up_to(Pipeline& pipeline, std::size_t last) {
    run_steps_up_to(pipeline.steps, last,
                    [](std::size_t, const std::string& text, const Bytes* input) {
                        return run_shell(text, {}, input);
                    });
}

TEST(RunStepsUpTo, RunsEachPrefixAndKeepsTheStreamsApart) {
    Pipeline app = app_of("{ echo out; echo err >&2; } | tr a-z A-Z");
    // There are only steps 0 and 1, so 5 lies past the end: the call must still run both and stop
    // there.
    run_up_to(app, 5);
    const Step& first = app.steps[0];
    EXPECT_EQ(first.out, "out\n");
    EXPECT_EQ(first.err, "err\n");
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(first.dirty);
    EXPECT_EQ(first.shown_stream, Stream::Stdout);
    EXPECT_EQ(app.steps[1].out, "OUT\n");
    // The second step runs the whole text again, first stage included, so "err" turns up here too.
    // It stays lower case because stderr does not go through the pipe into `tr`.
    EXPECT_EQ(app.steps[1].err, "err\n");
}

TEST(RunStepsUpTo, RunsOnlyUpToTheGivenStep) {
    Pipeline app = app_of("echo a | cat | cat");
    run_up_to(app, 0);
    EXPECT_FALSE(app.steps[0].dirty);
    EXPECT_TRUE(app.steps[1].dirty);
    EXPECT_TRUE(app.steps[2].dirty);
}

TEST(RunStepsUpTo, GivesCommandsAnEmptyStandardInput) {
    // `cat` returns only at end of input, and `read` then fails with status 1, hence "read=1". If
    // the command inherited an open terminal instead, this test would wait for typing.
    Pipeline app = app_of("cat; read line; echo \"read=$?\"");
    run_up_to(app, 0);
    EXPECT_EQ(app.steps[0].out, "read=1\n");
}

TEST(RunStepsUpTo, RecordsExitCodesAndSignals) {
    struct Case {
        std::string command;
        // `nullopt` stands for a run that succeeded; otherwise this is the exact text the step
        // must hold, a bare exit code or a sentence about the signal. `$$` is the shell's own
        // process id, so the `kill` commands end the shell and not a child of it.
        std::optional<std::string> error;
    } cases[] = {
        {"true", std::nullopt},
        {"exit 3", "3"},
        {"nosuchcommand-xyz", "127"},
        {"kill -9 $$", "killed by signal 9 (Killed)"},
        {"kill -TERM $$", "killed by signal 15 (Terminated)"},
    };
    for (const Case& c : cases) {
        Pipeline app = app_of(c.command);
        run_up_to(app, 0);
        EXPECT_EQ(app.steps[0].error, c.error) << c.command;
        // The shown stream follows the error: a failed step switches to stderr, a successful one
        // shows stdout.
        EXPECT_EQ(app.steps[0].shown_stream, c.error ? Stream::Stderr : Stream::Stdout)
            << c.command;
    }
}

TEST(RunStepsUpTo, PropagatesUpstreamFailureWithoutRunning) {
    // The file shows whether the second step ran. A shell starts `touch` even when `grep` before
    // it finds nothing and exits with 1, so the file can be absent only if the step's text was not
    // run at all. It is removed first because one left by an earlier run would fail the test.
    const std::string marker = testing::TempDir() + "vurn_upstream_marker";
    std::filesystem::remove(marker);
    Pipeline app = app_of("grep nothing-matches /dev/null | touch " + marker);
    run_up_to(app, 1);
    EXPECT_EQ(app.steps[0].error, "1");
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
    EXPECT_EQ(app.steps[1].shown_stream, Stream::Stderr);
    EXPECT_TRUE(app.steps[1].out.empty());
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Re-running only the failed step, now succeeding, leaves the later
    // step's error in place until that step is marked dirty itself.
    app.steps[0].command = "true";
    app.steps[0].dirty = true;
    run_up_to(app, 1);
    EXPECT_FALSE(app.steps[0].error);
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
}

// The shell would run the text cut at the NUL, which is not what the step
// shows: such a step runs nothing at all.
TEST(RunStepsUpTo, RefusesACommandHoldingANulByte) {
    using namespace std::string_literals;
    // As above, the file tells whether a `touch` really ran. The `s` suffix on the literals below
    // matters: it takes the length from the literal, so "cat\0"s has four bytes, while a plain C
    // string would end at the NUL and the case would test nothing.
    const std::string marker = testing::TempDir() + "vurn_nul_marker";
    const std::string touch = "touch " + marker;
    const struct {
        const char* name;
        std::vector<std::string> commands;
        // Runs parallel to `commands` and `errors`, one entry for each step; the loops index all
        // three with the same `i`.
        std::vector<bool> enabled;
        std::vector<std::optional<std::string>> errors;
        // True in two cases: where the `touch` step comes before the refused one, and where the
        // NUL sits in a disabled step, whose text is no part of what runs.
        bool marker_made;
    } cases[] = {
        {"in the first step",
         {touch + "\0; echo hidden"s, "cat"},
         {true, true},
         {"command holds a NUL byte", "upstream step failed"},
         false},
        {"in a later step",
         {touch, "cat\0"s, "cat"},
         {true, true, true},
         {std::nullopt, "command holds a NUL byte", "upstream step failed"},
         true},
        {"at the very start", {"\0"s + touch}, {true}, {"command holds a NUL byte"}, false},
        {"in a disabled step",
         {"echo a\0"s, touch},
         {false, true},
         {std::nullopt, std::nullopt},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(marker);
        // The steps are built one by one so that each command reaches its step byte for byte
        // instead of being parsed out of a pipeline text. Clearing makes it irrelevant what an
        // empty text yields.
        Pipeline app = app_of("");
        app.steps.clear();
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            app.steps.push_back(new_step(c.commands[i]));
            app.steps[i].enabled = c.enabled[i];
        }
        run_up_to(app, c.commands.size() - 1);
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(app.steps[i].error, c.errors[i]);
            // A refused step and one failed by it look alike: no bytes on either stream, and
            // stderr shown.
            if (app.steps[i].error) {
                EXPECT_TRUE(app.steps[i].out.empty());
                EXPECT_TRUE(app.steps[i].err.empty());
                EXPECT_EQ(app.steps[i].shown_stream, Stream::Stderr);
            }
        }
        EXPECT_EQ(std::filesystem::exists(marker), c.marker_made);
    }
    std::filesystem::remove(marker);
}

TEST(RunStepsUpTo, DisabledOrBlankStepsShowWhatComesBefore) {
    Pipeline app = app_of("printf 'b\\na\\n' | sort | wc -l");
    app.steps[1].enabled = false;
    run_up_to(app, 2);
    // The lines are still in the order b, a. Had the disabled `sort` run, this would be "a\nb\n".
    EXPECT_EQ(app.steps[1].out, "b\na\n");
    EXPECT_EQ(app.steps[2].out, "2\n");

    Pipeline blank_first = app_of(" | echo x");
    // The blank command must be left out of the text for the next step. Joined in literally it
    // would give "   | echo x", which a shell rejects as a syntax error.
    blank_first.steps[0].command = "   ";
    run_up_to(blank_first, 1);
    EXPECT_TRUE(blank_first.steps[0].out.empty());
    EXPECT_FALSE(blank_first.steps[0].error);
    EXPECT_EQ(blank_first.steps[1].out, "x\n");
}

TEST(RunStepsUpTo, RerunsTheWholePrefixForEveryStep) {
    const std::string log = testing::TempDir() + "vurn_prefix_log";
    std::filesystem::remove(log);
    // With `>>` each run adds one line, so the file counts runs. The three steps run `echo`, `echo
    // | cat` and `echo | cat | cat`, and with no pin to read from, each of them starts again at
    // `echo`: three lines.
    Pipeline app = app_of("echo run >> " + log + " | cat | cat");
    run_up_to(app, 2);
    std::ifstream in(log);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "run\nrun\nrun\n");
}

TEST(RunStepsUpTo, ReportsAShellMissingFromThePath) {
    const char* old = getenv("PATH");
    // Copied into a string because `setenv` may invalidate the pointer that `getenv` returned.
    const std::string saved = old ? old : "";
    setenv("PATH", "/nonexistent-dir-for-vurn", 1);
    Pipeline app = app_of("echo a | cat");
    run_up_to(app, 1);
    // The environment belongs to the whole process, so the path is put back before the checks and
    // before other tests need a shell.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(app.steps[0].error, "spawn failed: No such file or directory");
    EXPECT_TRUE(app.steps[0].out.empty());
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
}

// One run as the runner was asked for it: the step, its text, and the
// position of the pinned step whose stdout it read (-1 for none).
struct AskedRun {
    std::size_t position;
    std::string text;
    int input;
    // Lets a whole vector of runs be compared in one `EXPECT_EQ`, which makes order and number of
    // runs part of the check. The stream operator below makes a mismatch readable.
    bool operator==(const AskedRun&) const = default;
};

std::ostream& operator<<(std::ostream& os, const AskedRun& run) {
    return os << "{" << run.position << ", \"" << run.text << "\", " << run.input << "}";
}

// Runs the steps for real, so later steps get true input, and returns what was asked for in order.
std::vector<AskedRun> run_recording(Pipeline& pipeline, std::size_t last) {
    std::vector<AskedRun> asked;
    run_steps_up_to(pipeline.steps, last,
                    [&](std::size_t position, const std::string& text, const Bytes* input) {
                        int from = -1;
                        for (std::size_t i = 0; i < pipeline.steps.size(); ++i) {
                            // The input is recognised by address, not by content: it must be the
                            // `out` member of a step in this very vector. Equal bytes held
                            // elsewhere would not match, and the check after the loop reports such
                            // a pointer.
                            if (input == &pipeline.steps[i].out) from = static_cast<int>(i);
                        }
                        EXPECT_EQ(input != nullptr, from >= 0) << "the input is no step's stdout";
                        asked.push_back({position, text, from});
                        return run_shell(text, {}, input);
                    });
    return asked;
}

// Where the pin stands decides what each later step runs and reads; what
// every step shows is what the whole prefix would have made.
TEST(PinnedSteps, LaterStepsRunOnlyTheCommandsAfterThePin) {
    // The doubled backslashes leave `\n` for the shell's `printf` to turn into line ends. The
    // unsorted order b, a, c makes it visible whether `sort` took part.
    const std::string source = "printf 'b\\na\\nc\\n'";
    struct Case {
        const char* where;
        std::vector<std::size_t> pins;
        std::size_t disabled;  // SIZE_MAX: none
        // A pin affects only the steps after it: the pinned step itself still runs its full
        // prefix, unless an earlier pin feeds it. With pins 0 and 2, step 2 runs "sort | head -n
        // 2" on step 0's output, and step 3 runs just "tr a-z A-Z" on step 2's, since the nearest
        // earlier pin wins.
        std::vector<AskedRun> runs;
        // Where nothing is disabled these texts are the same for each pin position: pinning
        // changes what is run, not what is shown.
        std::vector<std::string> shown;
    } cases[] = {
        {"first step",
         {0},
         SIZE_MAX,
         {{0, source, -1},
          {1, "sort", 0},
          {2, "sort | head -n 2", 0},
          {3, "sort | head -n 2 | tr a-z A-Z", 0}},
         {"b\na\nc\n", "a\nb\nc\n", "a\nb\n", "A\nB\n"}},
        {"middle step",
         {1},
         SIZE_MAX,
         {{0, source, -1},
          {1, source + " | sort", -1},
          {2, "head -n 2", 1},
          {3, "head -n 2 | tr a-z A-Z", 1}},
         {"b\na\nc\n", "a\nb\nc\n", "a\nb\n", "A\nB\n"}},
        {"before a disabled step",
         {1},
         2,
         {{0, source, -1}, {1, source + " | sort", -1}, {3, "tr a-z A-Z", 1}},
         {"b\na\nc\n", "a\nb\nc\n", "a\nb\nc\n", "A\nB\nC\n"}},
        {"last step",
         {3},
         SIZE_MAX,
         {{0, source, -1},
          {1, source + " | sort", -1},
          {2, source + " | sort | head -n 2", -1},
          {3, source + " | sort | head -n 2 | tr a-z A-Z", -1}},
         {"b\na\nc\n", "a\nb\nc\n", "a\nb\n", "A\nB\n"}},
        {"two pins",
         {0, 2},
         SIZE_MAX,
         {{0, source, -1}, {1, "sort", 0}, {2, "sort | head -n 2", 0}, {3, "tr a-z A-Z", 2}},
         {"b\na\nc\n", "a\nb\nc\n", "a\nb\n", "A\nB\n"}},
    };
    for (const Case& c : cases) {
        Pipeline app = app_of(source + " | sort | head -n 2 | tr a-z A-Z");
        for (std::size_t pin : c.pins) app.steps[pin].pinned = true;
        if (c.disabled != SIZE_MAX) app.steps[c.disabled].enabled = false;
        EXPECT_EQ(run_recording(app, 3), c.runs) << c.where;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(app.steps[i].out, c.shown[i]) << c.where << ", step " << i + 1;
            EXPECT_FALSE(app.steps[i].error) << c.where << ", step " << i + 1;
            EXPECT_FALSE(app.steps[i].dirty) << c.where << ", step " << i + 1;
        }
    }
}

// The pinned step's own stderr stays with it; a later step's stderr holds
// what its own stages write, and it reads the pinned bytes from the first
// byte every time it runs.
TEST(PinnedSteps, LaterStepsHaveTheirOwnStderrAndReadFromTheStart) {
    Pipeline app = app_of("echo data; echo noise >&2 | { cat; echo own >&2; } | wc -c");
    app.steps[0].pinned = true;
    run_up_to(app, 2);
    EXPECT_EQ(app.steps[0].err, "noise\n");
    EXPECT_EQ(app.steps[1].out, "data\n");
    // No "noise" here: the first command did not run again for this step.
    EXPECT_EQ(app.steps[1].err, "own\n");
    EXPECT_EQ(app.steps[2].out, "5\n");
    // Only the later steps become dirty, so they read the same stored bytes a second time. A read
    // position carried over from the first run would leave `cat` with nothing and make the count 0
    // instead of 5.
    mark_dirty(app.steps[1]);
    mark_dirty(app.steps[2]);
    run_up_to(app, 2);
    EXPECT_EQ(app.steps[1].out, "data\n");
    EXPECT_EQ(app.steps[2].out, "5\n");
}

// With only disabled or blank steps after the pin, a step shows the pinned
// output itself; none of its stderr, and no run.
TEST(PinnedSteps, NothingAfterThePinShowsThePinnedOutput) {
    Pipeline app = app_of("echo data; echo noise >&2 | tr a-z A-Z");
    app.steps.push_back(new_step("  "));
    app.steps[0].pinned = true;
    app.steps[1].enabled = false;
    const std::vector<AskedRun> runs = run_recording(app, 2);
    EXPECT_EQ(runs, (std::vector<AskedRun>{{0, "echo data; echo noise >&2", -1}}));
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(app.steps[i].out, "data\n") << i;
        EXPECT_TRUE(app.steps[i].err.empty()) << i;
        EXPECT_FALSE(app.steps[i].error) << i;
    }
}

// A step that shows the pinned output holds the pinned bytes themselves, not
// a copy of them, and keeps them when the pinned step lets its result go.
TEST(PinnedSteps, NothingAfterThePinSharesThePinnedBytes) {
    Pipeline app = app_of("seq 100000 | cat");
    app.steps.push_back(new_step(""));
    app.steps[0].pinned = true;
    app.steps[1].enabled = false;
    run_up_to(app, 2);
    // The numbers 1 to 100000 with their line ends make 588895 bytes. The test stops here if the
    // output is missing, because the address comparison below would prove nothing about empty
    // results.
    ASSERT_GT(app.steps[0].out.size(), 500000u);
    for (std::size_t i : {1u, 2u}) EXPECT_EQ(app.steps[i].out.data(), app.steps[0].out.data()) << i;
    std::string expected;
    for (int n = 1; n <= 100000; ++n) expected += std::to_string(n) + "\n";
    // Empties the pinned step only; the other two must still hold the full text, so the bytes have
    // to outlive the step that produced them.
    store_streams(app.steps[0], {}, {});
    for (std::size_t i : {1u, 2u}) EXPECT_EQ(app.steps[i].out.view(), expected) << i;
}

TEST(RunStepsUpTo, CapturesLargeInterleavedOutput) {
    // Three rounds of 200000 bytes on each stream give 600000 apiece. Each block is larger than a
    // usual pipe buffer, so a reader that drained one stream to its end before turning to the
    // other would block the command for good.
    Pipeline app = app_of(
        "i=0; while [ $i -lt 3 ]; do head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2; "
        "i=$((i+1)); done");
    run_up_to(app, 0);
    EXPECT_EQ(app.steps[0].out.size(), 600000u);
    EXPECT_EQ(app.steps[0].err.size(), 600000u);
}

}  // namespace
}  // namespace vurn

// The run state machine on its own: the test plays the process, pouring
// bytes into the running step and telling how the run ended.
namespace vurn {
namespace {

std::vector<Step> steps_of(const std::string& pipeline) { return build_steps(pipeline); }

// Leaves `stopped` at its default; tests for cancelled or cut runs set it afterwards.
ProcessResult exited(int code) {
    ProcessResult result;
    result.outcome = ProcessResult::Outcome::Exited;
    result.exit_code = code;
    return result;
}

// Plays one run to its end: the bytes come, then the exit.
void play(RunQueue& queue, std::vector<Step>& steps, const std::string& out, int code = 0) {
    Step* step = running_step(queue, steps);
    // A run must have been started by `plan` before this is called. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_NE(step, nullptr);
    step->out = out;
    finish_run(queue, steps, exited(code));
}

// Moves the target and plays each run `plan` asks for as a success, until it asks for none.
// Returns the started texts in brackets, such as "[a][a | b]", so one string comparison covers
// which runs took place and in what order. The queue is left idle with its new target.
std::string texts_started(RunQueue& queue, std::vector<Step>& steps, std::size_t target) {
    queue.target = target;
    std::string started;
    for (RunOrders orders = plan(queue, steps); orders.start; orders = plan(queue, steps)) {
        started += "[" + orders.start->text + "]";
        play(queue, steps, "out of " + orders.start->text + "\n");
    }
    return started;
}

TEST(RunQueue, RunsTheDirtyStepsUpToTheTargetInOrder) {
    std::vector<Step> steps = steps_of("a | b | c");
    RunQueue queue;
    EXPECT_EQ(texts_started(queue, steps, 1), "[a][a | b]");
    EXPECT_FALSE(steps[1].dirty);
    EXPECT_EQ(steps[1].out, "out of a | b\n");
    EXPECT_TRUE(steps[2].dirty);
    // Steps 0 and 1 are clean by now, so only the third one runs; asking again for the same target
    // starts nothing.
    EXPECT_EQ(texts_started(queue, steps, 2), "[a | b | c]");
    EXPECT_EQ(texts_started(queue, steps, 2), "");
}

TEST(RunQueue, AStartedStepHasLetItsOldResultGoAndIsMarkedRunning) {
    std::vector<Step> steps = steps_of("a");
    store_streams(steps[0], "old", "old");
    RunQueue queue;
    const RunOrders orders = plan(queue, steps);
    ASSERT_TRUE(orders.start);
    EXPECT_TRUE(steps[0].out.empty());
    EXPECT_TRUE(steps[0].streaming);
    play(queue, steps, "new");
    EXPECT_FALSE(steps[0].streaming);
    EXPECT_EQ(steps[0].out, "new");
}

TEST(RunQueue, AFailedRunFailsTheStepsAfterItWithoutRunningThem) {
    std::vector<Step> steps = steps_of("a | b | c");
    RunQueue queue;
    queue.target = 2;
    ASSERT_TRUE(plan(queue, steps).start);
    play(queue, steps, "x", 3);
    // This one call settles both remaining steps: they get their error without a start order.
    EXPECT_FALSE(plan(queue, steps).start);
    EXPECT_EQ(steps[0].error, "3");
    EXPECT_EQ(steps[0].shown_stream, Stream::Stderr);
    EXPECT_EQ(steps[1].error, "upstream step failed");
    EXPECT_EQ(steps[2].error, "upstream step failed");
}

TEST(RunQueue, StepsThatNeedNoShellAreSettledAtOnce) {
    std::vector<Step> steps = steps_of("a | b");
    steps[0].command = "  ";
    // The explicit length keeps the NUL and the "y"; without it the string would end after "x".
    steps[1].command = std::string("x\0y", 3);
    RunQueue queue;
    queue.target = 1;
    EXPECT_FALSE(plan(queue, steps).start);
    EXPECT_FALSE(steps[0].error);
    EXPECT_FALSE(steps[0].dirty);
    EXPECT_EQ(steps[1].error, "command holds a NUL byte");
}

// Selecting an earlier, clean step lets the run go on; selecting a later
// one lets it finish, then goes on to that step.
TEST(RunQueue, ARunGoesOnWhenTheTargetMoves) {
    std::vector<Step> steps = steps_of("a | b | c");
    RunQueue queue;
    // Makes step 0 clean, so the run started next is the one for step 1.
    texts_started(queue, steps, 0);
    queue.target = 1;
    const RunOrders started = plan(queue, steps);
    ASSERT_TRUE(started.start);
    EXPECT_EQ(started.start->text, "a | b");

    queue.target = 0;
    const RunOrders back = plan(queue, steps);
    EXPECT_FALSE(back.stop_active);
    EXPECT_FALSE(back.start);
    // No start order does not mean an idle queue: the run for step 1 is still going.
    ASSERT_TRUE(queue.active);

    queue.target = 2;
    EXPECT_FALSE(plan(queue, steps).stop_active);
    play(queue, steps, "b out");
    const RunOrders next = plan(queue, steps);
    ASSERT_TRUE(next.start);
    EXPECT_EQ(next.start->text, "a | b | c");
    EXPECT_EQ(steps[1].out, "b out");
}

struct ChangeCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(std::vector<Step>&);
    bool stops;
    const char* restarted;  // the text started next, or "" for none
};

// A change that makes the running step's result obsolete stops its run,
// drops what it wrote, and starts what is needed now; any other change lets
// it go on.
TEST(RunQueue, AChangeThatMakesTheRunObsoleteStopsIt) {
    // Each case begins with "a" finished, "b" running and the target at index 1, and that index
    // stays put while the steps move. After deleting the running step, index 1 is "c", so "a | c"
    // starts. After inserting a blank step at 1, index 1 is that blank step, whose prefix is just
    // "a".
    const ChangeCase cases[] = {
        {"edit of the running step", [](std::vector<Step>& s) { store_command(s, 1, "B"); }, true,
         "a | B"},
        {"edit that changes nothing", [](std::vector<Step>& s) { store_command(s, 1, "b"); }, false,
         ""},
        {"edit of an earlier step", [](std::vector<Step>& s) { store_command(s, 0, "A"); }, true,
         "A"},
        {"edit of a later step", [](std::vector<Step>& s) { store_command(s, 2, "C"); }, false, ""},
        {"toggle of an earlier step", [](std::vector<Step>& s) { toggle_step(s, 0); }, true, "b"},
        {"deletion of the running step", [](std::vector<Step>& s) { delete_step(s, 1); }, true,
         "a | c"},
        {"deletion of an earlier step", [](std::vector<Step>& s) { delete_step(s, 0); }, true, "b"},
        {"move of the running step", [](std::vector<Step>& s) { swap_with_next(s, 0); }, true, "b"},
        {"recompute of the running step", [](std::vector<Step>& s) { mark_dirty(s[1]); }, true,
         "a | b"},
        {"recompute of all", [](std::vector<Step>& s) { mark_dirty_from(s, 0); }, true, "a"},
        {"insert after it", [](std::vector<Step>& s) { insert_empty_step(s, 2); }, false, ""},
        {"insert before it, which needs its own run first",
         [](std::vector<Step>& s) { insert_empty_step(s, 1); }, true, "a"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = steps_of("a | b | c");
        RunQueue queue;
        texts_started(queue, steps, 0);
        queue.target = 1;
        ASSERT_TRUE(plan(queue, steps).start);
        running_step(queue, steps)->out = "partial";
        c.change(steps);
        // Stopping and restarting come from the same call: the new run is ordered without first
        // waiting for a `finish_run` of the old one.
        const RunOrders orders = plan(queue, steps);
        EXPECT_EQ(orders.stop_active, c.stops);
        EXPECT_EQ(orders.start ? orders.start->text : "", c.restarted);
        if (c.stops) {
            for (const Step& step : steps)
                EXPECT_NE(step.out, "partial") << "the partial result was kept";
        }
    }
}

// Ctrl+C: the run ends as "cancelled" with what it wrote so far, and the
// dirty steps after it fail as after any failure.
TEST(RunQueue, ACancelledRunKeepsItsBytesAndFails) {
    std::vector<Step> steps = steps_of("a | b");
    RunQueue queue;
    queue.target = 1;
    ASSERT_TRUE(plan(queue, steps).start);
    running_step(queue, steps)->out = "so far";
    ProcessResult cancelled = exited(143);
    // The stop reason takes precedence over the exit code: the step reads "cancelled", not "143".
    cancelled.stopped = StopReason::Cancelled;
    finish_run(queue, steps, cancelled);
    EXPECT_FALSE(plan(queue, steps).start);
    EXPECT_EQ(steps[0].error, "cancelled");
    EXPECT_EQ(steps[0].out, "so far");
    EXPECT_EQ(steps[1].error, "upstream step failed");
}

// A pinned step that failed, was cancelled or was cut at the output limit
// feeds nothing: the dirty steps after it fail without running.
TEST(RunQueue, AFailedPinnedStepFailsTheStepsAfterIt) {
    struct Case {
        const char* what;
        ProcessResult outcome;
        std::string error;
    } cases[] = {
        {"failed", exited(1), "1"},
        {"cancelled", exited(143), "cancelled"},
        {"cut", exited(141), "output limit of 512 MiB reached"},
    };
    // `exited` fills in only the code, so the reason for these two is added here; it decides the
    // error text expected above.
    cases[1].outcome.stopped = StopReason::Cancelled;
    cases[2].outcome.stopped = StopReason::OutputLimit;
    for (const Case& c : cases) {
        std::vector<Step> steps = steps_of("a | b | c");
        steps[1].pinned = true;
        RunQueue queue;
        EXPECT_EQ(texts_started(queue, steps, 0), "[a]");
        queue.target = 2;
        const RunOrders orders = plan(queue, steps);
        ASSERT_TRUE(orders.start) << c.what;
        EXPECT_EQ(orders.start->text, "a | b") << c.what;
        running_step(queue, steps)->out = "part";
        finish_run(queue, steps, c.outcome);
        EXPECT_FALSE(plan(queue, steps).start) << c.what;
        EXPECT_EQ(steps[1].error, c.error) << c.what;
        // The partial bytes stay visible on the pinned step, yet the step after it must not read
        // them as input.
        EXPECT_EQ(steps[1].out, "part") << c.what;
        EXPECT_EQ(steps[2].error, "upstream step failed") << c.what;
    }
}

// The run going reads a pin from the step's id: moving steps keeps it, and
// a pin that goes (or comes) while a run goes leaves that run alone.
TEST(RunQueue, APinnedRunNamesItsInputByTheStep) {
    std::vector<Step> steps = steps_of("a | b | c");
    steps[0].pinned = true;
    RunQueue queue;
    EXPECT_EQ(texts_started(queue, steps, 0), "[a]");
    queue.target = 2;
    RunOrders orders = plan(queue, steps);
    ASSERT_TRUE(orders.start);
    EXPECT_EQ(orders.start->text, "b");
    EXPECT_EQ(orders.start->input_step, steps[0].id);
    // The pin moves from "a" to "b" while "b" runs on the output of "a". The plan that follows
    // must neither stop that run nor start another.
    steps[0].pinned = false;
    steps[1].pinned = true;
    orders = plan(queue, steps);
    EXPECT_FALSE(orders.stop_active);
    EXPECT_FALSE(orders.start);
    play(queue, steps, "b out");
    orders = plan(queue, steps);
    ASSERT_TRUE(orders.start);
    // With "b" pinned, the last step needs only its own command and reads from step 1. Without a
    // pin its text would be "a | b | c".
    EXPECT_EQ(orders.start->text, "c");
    EXPECT_EQ(orders.start->input_step, steps[1].id);
}

}  // namespace
}  // namespace vurn
