#include "pipeline/engine.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pipeline/step.hpp"

namespace vurn {
namespace {

struct Pipeline {
    std::vector<Step> steps;
};

Pipeline app_of(const std::string& pipeline) { return {build_steps(pipeline)}; }

void run_up_to(Pipeline& pipeline, std::size_t last) {
    run_steps_up_to(pipeline.steps, last, [](std::size_t, const std::string& text) { return run_shell(text); });
}

TEST(RunStepsUpTo, RunsEachPrefixAndKeepsTheStreamsApart) {
    Pipeline app = app_of("{ echo out; echo err >&2; } | tr a-z A-Z");
    run_up_to(app, 5);
    const Step& first = app.steps[0];
    EXPECT_EQ(first.out, "out\n");
    EXPECT_EQ(first.err, "err\n");
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(first.dirty);
    EXPECT_EQ(first.shown_stream, Stream::Stdout);
    EXPECT_EQ(app.steps[1].out, "OUT\n");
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
    Pipeline app = app_of("cat; read line; echo \"read=$?\"");
    run_up_to(app, 0);
    EXPECT_EQ(app.steps[0].out, "read=1\n");
}

TEST(RunStepsUpTo, RecordsExitCodesAndSignals) {
    struct Case {
        std::string command;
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
        EXPECT_EQ(app.steps[0].shown_stream, c.error ? Stream::Stderr : Stream::Stdout) << c.command;
    }
}

TEST(RunStepsUpTo, PropagatesUpstreamFailureWithoutRunning) {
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
    const std::string marker = testing::TempDir() + "vurn_nul_marker";
    const std::string touch = "touch " + marker;
    const struct {
        const char* name;
        std::vector<std::string> commands;
        std::vector<bool> enabled;
        std::vector<std::optional<std::string>> errors;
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
    EXPECT_EQ(app.steps[1].out, "b\na\n");
    EXPECT_EQ(app.steps[2].out, "2\n");

    Pipeline blank_first = app_of(" | echo x");
    blank_first.steps[0].command = "   ";
    run_up_to(blank_first, 1);
    EXPECT_TRUE(blank_first.steps[0].out.empty());
    EXPECT_FALSE(blank_first.steps[0].error);
    EXPECT_EQ(blank_first.steps[1].out, "x\n");
}

TEST(RunStepsUpTo, RerunsTheWholePrefixForEveryStep) {
    const std::string log = testing::TempDir() + "vurn_prefix_log";
    std::filesystem::remove(log);
    Pipeline app = app_of("echo run >> " + log + " | cat | cat");
    run_up_to(app, 2);
    std::ifstream in(log);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "run\nrun\nrun\n");
}

TEST(RunStepsUpTo, ReportsAShellMissingFromThePath) {
    const char* old = getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", "/nonexistent-dir-for-vurn", 1);
    Pipeline app = app_of("echo a | cat");
    run_up_to(app, 1);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(app.steps[0].error, "spawn failed: No such file or directory");
    EXPECT_TRUE(app.steps[0].out.empty());
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
}

TEST(RunStepsUpTo, CapturesLargeInterleavedOutput) {
    Pipeline app = app_of("i=0; while [ $i -lt 3 ]; do head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2; i=$((i+1)); done");
    run_up_to(app, 0);
    EXPECT_EQ(app.steps[0].out.size(), 600000u);
    EXPECT_EQ(app.steps[0].err.size(), 600000u);
}

}  // namespace
}  // namespace vurn
