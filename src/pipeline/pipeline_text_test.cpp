/*
 * Pins down how text becomes steps and how steps become text again. A table drives split_pipeline,
 * hand-made steps drive pipeline_text, and the last test checks the fields that build_steps sets.
 * No shell runs here, so the expected values are exact strings, even where a shell would reject
 * them.
 */
#include "pipeline/pipeline_text.hpp"

#include <gtest/gtest.h>

#include "pipeline/step.hpp"

namespace vurn {
namespace {

using Texts = std::vector<std::string>;

struct SplitCase {
    std::string text;
    Texts steps;
};

TEST(SplitPipeline, CutsAtUnquotedSingleBars) {
    // Two cases rest on reading order. In `a |||b` the first two bars are taken as one operator,
    // so only the third cuts. In `echo '\'' | x' | y` the backslash protects the second quote, the
    // third closes, and the quote after x stays open, hiding the last bar.
    const SplitCase cases[] = {
        {"ls | grep txt | sort", {"ls", "grep txt", "sort"}},
        {"ls|wc", {"ls", "wc"}},
        {"false || echo no | wc -l", {"false || echo no", "wc -l"}},
        {"a |||b", {"a ||", "b"}},
        {"echo 'x|y' | wc", {"echo 'x|y'", "wc"}},
        {"echo \"it's | here\" | wc", {"echo \"it's | here\"", "wc"}},
        {"echo '\"' | wc", {"echo '\"'", "wc"}},
        {"echo a\\|b | cat", {"echo a\\|b", "cat"}},
        {"echo '\\'' | x' | y", {"echo '\\''", "x' | y"}},
        {"a |", {"a"}},
        {"| a", {"", "a"}},
        {"a | | b", {"a", "", "b"}},
        {"|", {""}},
        {"", {}},
        {" \t  ", {}},
        {"echo 'open | wc", {"echo 'open | wc"}},
        {"a|'b|c'|d", {"a", "'b|c'", "d"}},
        {"echo \\", {"echo \\"}},
        {"echo é\\ü | wc", {"echo é\\ü", "wc"}},
        {"\u00a0grep x\u3000| sort", {"grep x", "sort"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split_pipeline(c.text), c.steps) << "text: " << c.text;
    }
}

Step step(std::string command, bool enabled = true) {
    Step s = new_step(std::move(command));
    s.enabled = enabled;
    return s;
}

TEST(PipelineText, JoinsTrimmedEnabledNonEmptyCommands) {
    const std::vector<Step> steps = {step("ls"), step("grep x", false), step(""), step("  sort  "),
                                     step(" \t ")};
    // Index 1 is disabled, and 2 and 4 are blank once trimmed, which leaves 0 and 3.
    EXPECT_EQ(pipeline_text(steps, 0, 4), "ls | sort");
    EXPECT_EQ(pipeline_text(steps, 0, 2), "ls");
    EXPECT_EQ(pipeline_text(steps, 1, 2), "");
    EXPECT_EQ(pipeline_text(steps, 0, 99), "ls | sort");
    // Trimming affects the joined text only; the step keeps its blanks.
    EXPECT_EQ(steps[3].command, "  sort  ");
}

TEST(PipelineText, KeepsCommandsThatEndOrBeginWithABar) {
    const std::vector<Step> steps = {step("a ||"), step("b")};
    // Commands are joined without being parsed. Splitting this result gives the same two commands
    // back, since `||` is consumed as a pair before the single bar.
    EXPECT_EQ(pipeline_text(steps, 0, 1), "a || | b");
}

// split_pipeline returns no segments for blank text, yet build_steps must still give one step, so
// callers can use size() - 1 as the last index.
TEST(BuildSteps, GivesOneEmptyStepWithoutText) {
    for (const std::optional<std::string>& text : {std::optional<std::string>{}, std::optional<std::string>{"  "}}) {
        const std::vector<Step> steps = build_steps(text);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].command, "");
        EXPECT_TRUE(steps[0].enabled);
        EXPECT_TRUE(steps[0].dirty);
        EXPECT_FALSE(steps[0].error);
        EXPECT_EQ(steps[0].shown_stream, Stream::Stdout);
    }
    const std::vector<Step> two = build_steps("ls | wc");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].command, "ls");
    EXPECT_EQ(two[1].command, "wc");
    EXPECT_TRUE(two[1].dirty);
}

}  // namespace
}  // namespace vurn
