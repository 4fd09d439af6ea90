#include "pipeline/step_ops.hpp"

#include <gtest/gtest.h>

#include "main/app.hpp"
#include "pipeline/engine.hpp"

namespace vurn {
namespace {

std::vector<std::string> commands(const App& app) {
    std::vector<std::string> out;
    for (const Step& s : app.steps) out.push_back(s.command);
    return out;
}

std::string dirty_flags(const App& app) {
    std::string out;
    for (const Step& s : app.steps) out += s.dirty ? 'D' : '.';
    return out;
}

App started(const std::string& pipeline) {
    App app = make_app(pipeline);
    compute_upto(app, 0);
    return app;
}

TEST(StepOps, SelectRunsUpToTheTargetAndResetsScrolls) {
    App app = started("echo a | tr a b | tr b c");
    app.h_scroll = app.v_scroll = 9;
    select_step(app, 3);  // outside: nothing at all
    EXPECT_EQ(app.selected, 0u);
    EXPECT_EQ(app.v_scroll, 9);
    select_step(app, 1);
    EXPECT_EQ(app.selected, 1u);
    EXPECT_EQ(app.h_scroll, 0);
    EXPECT_EQ(dirty_flags(app), "..D");
    EXPECT_EQ(app.steps[1].stdout, "b\n");
}

TEST(StepOps, DeleteKeepsOneStepAndReselects) {
    App one = started("echo x");
    delete_step(one);
    EXPECT_EQ(commands(one), std::vector<std::string>{""});
    EXPECT_TRUE(one.steps[0].stdout.empty());
    EXPECT_FALSE(one.steps[0].dirty);

    App three = started("echo a | cat | tr a b");
    three.selected = 2;
    delete_step(three);
    EXPECT_EQ(three.selected, 1u);
    EXPECT_EQ(commands(three), (std::vector<std::string>{"echo a", "cat"}));
    EXPECT_EQ(dirty_flags(three), "..");

    App middle = started("echo a | cat | tr a b");
    middle.selected = 1;
    delete_step(middle);
    EXPECT_EQ(middle.selected, 1u);
    EXPECT_EQ(middle.steps[1].stdout, "b\n");
}

TEST(StepOps, MovesCarryResultsAndDirtyBothPositions) {
    App app = started("echo a | tr a b | tr b c");
    compute_upto(app, 2);
    app.selected = 1;
    app.v_scroll = 4;
    move_step_left(app);
    EXPECT_EQ(commands(app), (std::vector<std::string>{"tr a b", "echo a", "tr b c"}));
    EXPECT_EQ(app.selected, 0u);
    EXPECT_EQ(dirty_flags(app), ".DD");
    EXPECT_EQ(app.v_scroll, 0);

    move_step_right(app);
    EXPECT_EQ(commands(app), (std::vector<std::string>{"echo a", "tr a b", "tr b c"}));
    EXPECT_EQ(dirty_flags(app), "..D");
    EXPECT_EQ(app.steps[1].stdout, "b\n");

    app.selected = 2;
    app.v_scroll = 4;
    move_step_right(app);  // at the end: nothing, not even the scroll reset
    EXPECT_EQ(app.v_scroll, 4);
    app.selected = 0;
    move_step_left(app);
    EXPECT_EQ(app.v_scroll, 4);
}

TEST(StepOps, EditCommitMarksDirtyOnlyWhenChanged) {
    App app = started("echo a | cat | cat");
    compute_upto(app, 2);
    app.selected = 1;
    begin_edit(app);
    EXPECT_EQ(app.mode, Mode::Edit);
    EXPECT_EQ(text(app.editor), "cat");
    EXPECT_EQ(app.editor.cursor, 3u);
    commit_edit(app);
    EXPECT_EQ(app.mode, Mode::Nav);
    EXPECT_EQ(dirty_flags(app), "...");

    begin_edit(app);
    set_text(app.editor, " tr a z ");
    commit_edit(app);
    EXPECT_EQ(app.steps[1].command, " tr a z ");
    EXPECT_EQ(app.steps[1].stdout, "z\n");
    EXPECT_EQ(dirty_flags(app), "..D");
}

TEST(StepOps, InsertThenCancelLeavesAnEmptyEnabledStep) {
    App app = started("echo a | cat");
    insert_step_after(app);
    EXPECT_EQ(app.selected, 1u);
    EXPECT_EQ(app.mode, Mode::Edit);
    app.mode = Mode::Nav;  // Esc
    EXPECT_EQ(commands(app), (std::vector<std::string>{"echo a", "", "cat"}));
    EXPECT_TRUE(app.steps[1].enabled);

    insert_step_before(app);
    EXPECT_EQ(app.selected, 1u);
    EXPECT_EQ(app.steps.size(), 4u);
}

TEST(StepOps, ToggleAndRecompute) {
    App app = started("echo a | tr a b");
    app.selected = 1;
    toggle_step(app);
    EXPECT_FALSE(app.steps[1].enabled);
    EXPECT_EQ(app.steps[1].stdout, "a\n");

    App all = started("echo a | cat");
    compute_upto(all, 1);
    all.selected = 0;
    recompute_all(all);
    EXPECT_EQ(dirty_flags(all), ".D");

    App one = started("echo a | cat");
    compute_upto(one, 1);
    one.selected = 0;
    recompute_selected(one);
    EXPECT_EQ(dirty_flags(one), "..");
}

TEST(StepOps, MarkDirtyKeepsOldBytesAndRemovesErrors) {
    App app = started("echo a; exit 2 | cat");
    ASSERT_EQ(app.steps[0].error, "2");
    mark_dirty_from(app, 0);
    EXPECT_FALSE(app.steps[0].error);
    EXPECT_EQ(app.steps[0].stdout, "a\n");
    EXPECT_EQ(app.steps[0].shown_stream, Stream::Stderr);
}

}  // namespace
}  // namespace vurn
