/*
 * Checks the printed text after edits to freshly cut steps. Each table case takes its snapshot
 * before the edit runs, so the comparison sees exactly what the edit changed; the last test does
 * the same by hand for a run that starts without text.
 */
#include "main/printed_pipeline.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vurn {
namespace {

using Edit = std::function<void(std::vector<Step>&)>;

struct PrintedCase {
    std::string text;
    Edit edit;
    std::string printed;
};

TEST(PrintedPipeline, TheTextItCameAsUntilAStepChanges) {
    const Edit none = [](std::vector<Step>&) {};
    const PrintedCase cases[] = {
        {"ls|wc -l", none, "ls|wc -l"},
        {"  a |  b  ", none, "  a |  b  "},
        {"echo x |& cat", none, "echo x |& cat"},
        {"a | | b", none, "a | | b"},
        {"a |", none, "a |"},
        {"", none, ""},
        {"echo a\necho b | cat", none, "echo a\necho b | cat"},
        // Pins are no part of the pipeline.
        {"a|b", [](auto& s) { s[0].pinned = true; }, "a|b"},
        // Changed and changed back: the steps are what they were.
        {"a|b",
         [](auto& s) {
             s[1].command = "c";
             s[1].command = "b";
         },
         "a|b"},
        {"a|b", [](auto& s) { s[1].command = "c"; }, "a | c"},
        {"a|b|c", [](auto& s) { s[1].enabled = false; }, "a | c"},
        {"a | | b", [](auto& s) { s[0].command = "z"; }, "z | b"},
        {"a|b", [](auto& s) { s.pop_back(); }, "a"},
        {"a|b", [](auto& s) { s.push_back(new_step("c")); }, "a | b | c"},
        {"a|b", [](auto& s) { std::swap(s[0], s[1]); }, "b | a"},
    };
    for (const PrintedCase& c : cases) {
        std::vector<Step> steps = build_steps(c.text);
        const StartingPipeline start = starting_pipeline(c.text, steps);
        c.edit(steps);
        // With "a|b|c" and the middle step switched off, the flags differ at index 1, so the steps
        // are joined without it: "a | c". Where nothing differs, the bars keep their original
        // spacing.
        EXPECT_EQ(printed_pipeline(start, steps), c.printed) << testing::PrintToString(c.text);
    }
}

TEST(PrintedPipeline, NoTextIsTheEmptyLine) {
    std::vector<Step> steps = build_steps(std::nullopt);
    const StartingPipeline start = starting_pipeline(std::nullopt, steps);
    EXPECT_EQ(printed_pipeline(start, steps), "");
    // The command no longer equals the snapshot's, so the join is printed, and it drops the blanks
    // around "ls" that unedited text would have kept.
    steps[0].command = "  ls ";
    EXPECT_EQ(printed_pipeline(start, steps), "ls");
}

}  // namespace
}  // namespace vurn
