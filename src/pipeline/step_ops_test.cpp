/*
 * Checks the edits by what they leave behind: the commands in order, the captured bytes, and a
 * string with one character per step for the dirty or pinned flags. The lists come from ran, which
 * fills in the results by hand and clears the flags, so a D seen later comes from the edit under
 * test. As each output names its own step, bytes that end up with the wrong step show at once.
 */
#include "pipeline/step_ops.hpp"

#include <gtest/gtest.h>

namespace vurn {
namespace {

// Steps that count as run: clean, each holding its command's name as output.
std::vector<Step> ran(const std::string& pipeline) {
    std::vector<Step> steps = build_steps(pipeline);
    for (Step& s : steps) {
        store_streams(s, s.command + "\n", "");
        // Steps start out dirty, so without this the flag strings would be all D and could not
        // show where an edit begins to mark.
        s.dirty = false;
    }
    return steps;
}

std::vector<std::string> commands(const std::vector<Step>& steps) {
    std::vector<std::string> out;
    for (const Step& s : steps) out.push_back(s.command);
    return out;
}

std::string dirty_flags(const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) out += s.dirty ? 'D' : '.';
    return out;
}

TEST(StepOps, DeleteRemovesTheStepOrEmptiesTheOnlyOne) {
    std::vector<Step> one = ran("echo x");
    delete_step(one, 0);
    EXPECT_EQ(commands(one), std::vector<std::string>{""});
    EXPECT_EQ(dirty_flags(one), "D");

    std::vector<Step> last = ran("a | b | c");
    // Nothing follows position 2, so position_after_delete(3, 2) gives 1 and "b" becomes dirty,
    // while "a" stays clean.
    delete_step(last, 2);
    EXPECT_EQ(commands(last), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dirty_flags(last), ".D");  // the new last step, which becomes selected

    std::vector<Step> middle = ran("a | b | c");
    delete_step(middle, 1);
    EXPECT_EQ(commands(middle), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(dirty_flags(middle), ".D");
    // The step that moved up is dirty but still holds its old output, which stays until it is run
    // again.
    EXPECT_EQ(middle[1].out, "c\n");
}

TEST(StepOps, DeletePositionFallsBackToTheLastStep) {
    // Each row is the count before the delete, the position deleted and the position expected. {3,
    // 1, 1} has a next step moving into the gap, and {3, 2, 1} falls back by one. {1, 0, 0} needs
    // the early return, as count - 2 would wrap around there.
    const struct {
        std::size_t count, position, after;
    } cases[] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {3, 1, 1}, {3, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(position_after_delete(c.count, c.position), c.after) << c.count << " " << c.position;
    }
}

TEST(StepOps, SwapCarriesResultsAndDirtiesFromTheLowerPosition) {
    std::vector<Step> steps = ran("a | b | c");
    // Set directly, because toggle_step would mark steps dirty before the swap. It gives the swap
    // a setting to carry besides the command and its bytes.
    steps[1].enabled = false;
    swap_with_next(steps, 0);
    EXPECT_EQ(commands(steps), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_FALSE(steps[0].enabled);
    EXPECT_EQ(steps[0].out, "b\n");
    EXPECT_EQ(dirty_flags(steps), "DDD");

    std::vector<Step> later = ran("a | b | c");
    swap_with_next(later, 1);
    EXPECT_EQ(dirty_flags(later), ".DD");
}

TEST(StepOps, StoringACommandMarksDirtyOnlyWhenItChanged) {
    std::vector<Step> steps = ran("a | b | c");
    store_command(steps, 1, "b");
    EXPECT_EQ(dirty_flags(steps), "...");
    // The blanks must survive, since the command is stored as typed and not trimmed. The
    // comparison is exact too, so blanks alone would count as a change.
    store_command(steps, 1, " tr a z ");
    EXPECT_EQ(steps[1].command, " tr a z ");
    EXPECT_EQ(dirty_flags(steps), ".DD");
}

TEST(StepOps, InsertAddsAnEmptyEnabledDirtyStepAndNothingElse) {
    std::vector<Step> steps = ran("a | b");
    insert_empty_step(steps, 1);
    EXPECT_EQ(commands(steps), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(steps[1].enabled);
    // The D is the new step's default. "b" has moved from position 1 to 2 and stays clean.
    EXPECT_EQ(dirty_flags(steps), ".D.");
    EXPECT_EQ(steps[2].out, "b\n");
}

TEST(StepOps, ToggleFlipsAndDirtiesFromTheStep) {
    std::vector<Step> steps = ran("a | b | c");
    toggle_step(steps, 1);
    EXPECT_FALSE(steps[1].enabled);
    EXPECT_EQ(dirty_flags(steps), ".DD");
    // Toggling back restores `enabled` but not the clean state: the steps from here on stay dirty.
    toggle_step(steps, 1);
    EXPECT_TRUE(steps[1].enabled);
}

TEST(StepOps, MarkDirtyKeepsOldBytesAndRemovesErrors) {
    std::vector<Step> steps = ran("a | b");
    // Only whether an error is present matters here, not its text.
    steps[0].error = "2";
    steps[0].shown_stream = Stream::Stderr;
    mark_dirty_from(steps, 0);
    EXPECT_FALSE(steps[0].error);
    EXPECT_EQ(steps[0].out, "a\n");
    EXPECT_EQ(steps[0].shown_stream, Stream::Stderr);
    EXPECT_EQ(dirty_flags(steps), "DD");
}

TEST(StepOps, SwitchingTheShownStreamFlipsIt) {
    Step step = new_step("a");
    switch_shown_stream(step);
    EXPECT_EQ(step.shown_stream, Stream::Stderr);
    switch_shown_stream(step);
    EXPECT_EQ(step.shown_stream, Stream::Stdout);
}

std::string pin_flags(const std::vector<Step>& steps) {
    std::string out;
    for (const Step& s : steps) out += s.pinned ? 'P' : '.';
    return out;
}

// Pinning changes no result; deleting a pinned step takes its pin away and
// moving it carries the pin along.
TEST(StepOps, PinsMarkNothingAndGoWithTheirStep) {
    // A lambda without captures converts to the plain function pointer `change`. The comma
    // operator in the rows runs two edits from left to right, so the pin is set before the step is
    // deleted or moved.
    struct Case {
        const char* what;
        std::string pipeline;
        void (*change)(std::vector<Step>&);
        std::vector<std::string> commands;
        std::string pins;
        std::string dirty;
    } cases[] = {
        {"pin",
         "a | b | c",
         [](std::vector<Step>& s) { toggle_pin(s, 1); },
         {"a", "b", "c"},
         ".P.",
         "..."},
        {"unpin",
         "a | b | c",
         [](std::vector<Step>& s) { toggle_pin(s, 1), toggle_pin(s, 1); },
         {"a", "b", "c"},
         "...",
         "..."},
        {"delete it",
         "a | b | c",
         [](std::vector<Step>& s) { toggle_pin(s, 1), delete_step(s, 1); },
         {"a", "c"},
         "..",
         ".D"},
        {"delete the only step",
         "a",
         [](std::vector<Step>& s) { toggle_pin(s, 0), delete_step(s, 0); },
         {""},
         ".",
         "D"},
        {"move it left",
         "a | b | c",
         [](std::vector<Step>& s) { toggle_pin(s, 1), swap_with_next(s, 0); },
         {"b", "a", "c"},
         "P..",
         "DDD"},
        {"move it right",
         "a | b | c",
         [](std::vector<Step>& s) { toggle_pin(s, 1), swap_with_next(s, 1); },
         {"a", "c", "b"},
         "..P",
         ".DD"},
    };
    for (const Case& c : cases) {
        // A fresh list for each row keeps the pins and dirty marks of one edit out of the next.
        std::vector<Step> steps = ran(c.pipeline);
        c.change(steps);
        EXPECT_EQ(commands(steps), c.commands) << c.what;
        EXPECT_EQ(pin_flags(steps), c.pins) << c.what;
        EXPECT_EQ(dirty_flags(steps), c.dirty) << c.what;
    }
}

}  // namespace
}  // namespace vurn
