#include "pipeline/engine.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "main/app.hpp"

namespace vurn {
namespace {

App app_of(const std::string& pipeline) { return make_app(pipeline); }

TEST(ComputeUpto, RunsEachPrefixAndKeepsTheStreamsApart) {
    App app = app_of("{ echo out; echo err >&2; } | tr a-z A-Z");
    compute_upto(app, 5);
    const Step& first = app.steps[0];
    EXPECT_EQ(first.stdout, "out\n");
    EXPECT_EQ(first.stderr, "err\n");
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(first.dirty);
    EXPECT_EQ(first.shown_stream, Stream::Stdout);
    EXPECT_EQ(app.steps[1].stdout, "OUT\n");
    EXPECT_EQ(app.steps[1].stderr, "err\n");
}

TEST(ComputeUpto, RunsOnlyUpToTheGivenStep) {
    App app = app_of("echo a | cat | cat");
    compute_upto(app, 0);
    EXPECT_FALSE(app.steps[0].dirty);
    EXPECT_TRUE(app.steps[1].dirty);
    EXPECT_TRUE(app.steps[2].dirty);
}

TEST(ComputeUpto, GivesCommandsAnEmptyStandardInput) {
    App app = app_of("cat; read line; echo \"read=$?\"");
    compute_upto(app, 0);
    EXPECT_EQ(app.steps[0].stdout, "read=1\n");
}

TEST(ComputeUpto, RecordsExitCodesAndSignals) {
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
        App app = app_of(c.command);
        compute_upto(app, 0);
        EXPECT_EQ(app.steps[0].error, c.error) << c.command;
        EXPECT_EQ(app.steps[0].shown_stream, c.error ? Stream::Stderr : Stream::Stdout) << c.command;
    }
}

TEST(ComputeUpto, PropagatesUpstreamFailureWithoutRunning) {
    const std::string marker = testing::TempDir() + "vurn_upstream_marker";
    std::filesystem::remove(marker);
    App app = app_of("grep nothing-matches /dev/null | touch " + marker);
    compute_upto(app, 1);
    EXPECT_EQ(app.steps[0].error, "1");
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
    EXPECT_EQ(app.steps[1].shown_stream, Stream::Stderr);
    EXPECT_TRUE(app.steps[1].stdout.empty());
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Re-running only the failed step, now succeeding, leaves the later
    // step's error in place until that step is marked dirty itself.
    app.steps[0].command = "true";
    app.steps[0].dirty = true;
    compute_upto(app, 1);
    EXPECT_FALSE(app.steps[0].error);
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
}

TEST(ComputeUpto, DisabledOrBlankStepsShowWhatComesBefore) {
    App app = app_of("printf 'b\\na\\n' | sort | wc -l");
    app.steps[1].enabled = false;
    compute_upto(app, 2);
    EXPECT_EQ(app.steps[1].stdout, "b\na\n");
    EXPECT_EQ(app.steps[2].stdout, "2\n");

    App blank_first = app_of(" | echo x");
    blank_first.steps[0].command = "   ";
    compute_upto(blank_first, 1);
    EXPECT_TRUE(blank_first.steps[0].stdout.empty());
    EXPECT_FALSE(blank_first.steps[0].error);
    EXPECT_EQ(blank_first.steps[1].stdout, "x\n");
}

TEST(ComputeUpto, RerunsTheWholePrefixForEveryStep) {
    const std::string log = testing::TempDir() + "vurn_prefix_log";
    std::filesystem::remove(log);
    App app = app_of("echo run >> " + log + " | cat | cat");
    compute_upto(app, 2);
    std::ifstream in(log);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "run\nrun\nrun\n");
}

TEST(ComputeUpto, ReportsAShellMissingFromThePath) {
    const char* old = getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", "/nonexistent-dir-for-vurn", 1);
    App app = app_of("echo a | cat");
    compute_upto(app, 1);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(app.steps[0].error, "spawn failed: No such file or directory");
    EXPECT_TRUE(app.steps[0].stdout.empty());
    EXPECT_EQ(app.steps[1].error, "upstream step failed");
}

TEST(ComputeUpto, CapturesLargeInterleavedOutput) {
    App app = app_of("i=0; while [ $i -lt 3 ]; do head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2; i=$((i+1)); done");
    compute_upto(app, 0);
    EXPECT_EQ(app.steps[0].stdout.size(), 600000u);
    EXPECT_EQ(app.steps[0].stderr.size(), 600000u);
}

}  // namespace
}  // namespace vurn
