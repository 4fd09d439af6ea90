// Keys through the whole chain the loop runs them through: the key handler,
// then its effects carried out with real shells, so that what a key does to
// the steps and their results shows as it does on screen.
#include <gtest/gtest.h>

#include "interaction/keys.hpp"
#include "interaction/search.hpp"
#include "main/app.hpp"
#include "main/carry_out.hpp"
#include "main/late_interrupt.hpp"

namespace vurn {
namespace {

KeyEvent chr(char32_t c, std::uint8_t mods = 0) { return {KeyCode::Char, c, mods, KeyKind::Press}; }
KeyEvent key(KeyCode code, std::uint8_t mods = 0) { return {code, 0, mods, KeyKind::Press}; }

// Runs go to their end inside carry_out, so a test can read a step's output and flags right after
// a press.
Runners shell_runners() {
    return runners_at_once([](std::size_t, const std::string& text,
                              const Bytes* input) { return run_shell(text, {}, input); },
                           captured_output({}));
}

// As the loop does before the next frame, the search a key asked for is
// then carried out, here to its end.
LoopRequests press(App& app, const KeyEvent& k) {
    // The key handler changes the session and names the effects; carry_out then performs them, and
    // what only the loop can do comes back as requests.
    const LoopRequests requests =
        carry_out(app, handle_key(app.session, app.view, app.steps, k), shell_runners());
    advance_search(app.session, app.view, app.steps);
    return requests;
}

void type(App& app, std::u32string_view chars) {
    for (const char32_t c : chars) press(app, chr(c));
}

std::vector<std::string> commands(const App& app) {
    std::vector<std::string> out;
    for (const Step& s : app.steps) out.push_back(s.command);
    return out;
}

// One character for each step in order: "..D" means that the first two are up to date and the
// third still needs a run.
std::string dirty_flags(const App& app) {
    std::string out;
    for (const Step& s : app.steps) out += s.dirty ? 'D' : '.';
    return out;
}

// Runs the first step only, so the steps after it start out dirty unless a test runs further.
App started(const std::string& pipeline) {
    App app = make_app(pipeline);
    carry_out(app, {RunUpTo{0}}, shell_runners());
    return app;
}

void run_up_to(App& app, std::size_t last) { carry_out(app, {RunUpTo{last}}, shell_runners()); }

TEST(KeyFlow, SelectRunsUpToTheTargetAndResetsScrolls) {
    App app = started("echo a | tr a b | tr b c");
    app.view.h_scroll = app.view.v_scroll = 9;
    // The first step is selected, so there is nothing to the left, and the scroll of 9 must
    // survive a key that does nothing.
    press(app, key(KeyCode::Left));  // outside: nothing at all
    EXPECT_EQ(app.session.selected, 0u);
    EXPECT_EQ(app.view.v_scroll, 9);
    // Runs as far as step 1, where "a" becomes "b"; the third step is not needed for that and
    // stays dirty.
    press(app, key(KeyCode::Right));
    EXPECT_EQ(app.session.selected, 1u);
    EXPECT_EQ(app.view.h_scroll, 0);
    EXPECT_EQ(dirty_flags(app), "..D");
    EXPECT_EQ(app.steps[1].out, "b\n");
}

TEST(KeyFlow, DeleteKeepsOneStepAndReselects) {
    App one = started("echo x");
    // The only step is emptied rather than removed, so there is still a step to select; its old
    // output goes and it does not count as dirty.
    press(one, chr('d'));
    EXPECT_EQ(commands(one), std::vector<std::string>{""});
    EXPECT_TRUE(one.steps[0].out.empty());
    EXPECT_FALSE(one.steps[0].dirty);

    App three = started("echo a | cat | tr a b");
    // The last of three: index 2 no longer exists after the delete, so the selection falls back to
    // 1. The remaining two steps end up clean.
    three.session.selected = 2;
    press(three, chr('d'));
    EXPECT_EQ(three.session.selected, 1u);
    EXPECT_EQ(commands(three), (std::vector<std::string>{"echo a", "cat"}));
    EXPECT_EQ(dirty_flags(three), "..");

    App middle = started("echo a | cat | tr a b");
    // In the middle the index stays at 1 and now means the step that moved up, "tr a b", which is
    // run on "a" and gives "b".
    middle.session.selected = 1;
    press(middle, chr('d'));
    EXPECT_EQ(middle.session.selected, 1u);
    EXPECT_EQ(middle.steps[1].out, "b\n");
}

TEST(KeyFlow, MovesCarryResultsAndDirtyBothPositions) {
    App app = started("echo a | tr a b | tr b c");
    // All three are clean before the move, so each dirty flag seen below comes from the move
    // itself.
    run_up_to(app, 2);
    app.session.selected = 1;
    app.view.v_scroll = 4;
    // Swaps steps 0 and 1, and the selection follows the moved step to 0. The run after it reaches
    // only position 0, which leaves the other two dirty: ".DD".
    press(app, key(KeyCode::Left, k_control));
    EXPECT_EQ(commands(app), (std::vector<std::string>{"tr a b", "echo a", "tr b c"}));
    EXPECT_EQ(app.session.selected, 0u);
    EXPECT_EQ(dirty_flags(app), ".DD");
    EXPECT_EQ(app.view.v_scroll, 0);

    // Moving back puts the selection at 1 and runs both swapped positions again; the third has not
    // been run since the first move and stays dirty.
    press(app, key(KeyCode::Right, k_control));
    EXPECT_EQ(commands(app), (std::vector<std::string>{"echo a", "tr a b", "tr b c"}));
    EXPECT_EQ(dirty_flags(app), "..D");
    EXPECT_EQ(app.steps[1].out, "b\n");

    app.session.selected = 2;
    app.view.v_scroll = 4;
    // A real move set the scroll to 0 above, so a scroll still at 4 shows that the key was
    // ignored.
    press(app, key(KeyCode::Right, k_control));  // at the end: nothing, not even the scroll reset
    EXPECT_EQ(app.view.v_scroll, 4);
    app.session.selected = 0;
    press(app, key(KeyCode::Left, k_control));
    EXPECT_EQ(app.view.v_scroll, 4);
}

TEST(KeyFlow, EditCommitMarksDirtyOnlyWhenChanged) {
    App app = started("echo a | cat | cat");
    run_up_to(app, 2);
    app.session.selected = 1;
    // The editor opens on the step's command with the cursor after its last character, 3 for
    // "cat".
    press(app, chr('e'));
    EXPECT_EQ(app.session.mode, Mode::Edit);
    EXPECT_EQ(text(app.session.editor), "cat");
    EXPECT_EQ(app.session.editor.cursor, 3u);
    // Committing the same text must not cost a run of this step or of those after it, so all flags
    // stay clean.
    press(app, key(KeyCode::Enter));
    EXPECT_EQ(app.session.mode, Mode::Nav);
    EXPECT_EQ(dirty_flags(app), "...");

    press(app, chr('e'));
    // The spaces at both ends are kept as typed. The changed step runs at once, while the step
    // after it only becomes dirty.
    set_text(app.session.editor, " tr a z ");
    press(app, key(KeyCode::Enter));
    EXPECT_EQ(app.steps[1].command, " tr a z ");
    EXPECT_EQ(app.steps[1].out, "z\n");
    EXPECT_EQ(dirty_flags(app), "..D");
}

TEST(KeyFlow, InsertThenCancelLeavesAnEmptyEnabledStep) {
    App app = started("echo a | cat");
    // Inserts after the selected step, selects the new one and opens it for editing.
    press(app, chr('a'));
    EXPECT_EQ(app.session.selected, 1u);
    EXPECT_EQ(app.session.mode, Mode::Edit);
    // Esc drops the edit, not the insertion: the empty step stays in the pipeline.
    press(app, key(KeyCode::Esc));
    EXPECT_EQ(commands(app), (std::vector<std::string>{"echo a", "", "cat"}));
    EXPECT_TRUE(app.steps[1].enabled);

    // Inserts before the selected step, so the new one takes index 1 and the selection's number
    // does not change; three steps become four.
    press(app, chr('i'));
    EXPECT_EQ(app.session.selected, 1u);
    EXPECT_EQ(app.steps.size(), 4u);
}

TEST(KeyFlow, ToggleAndRecompute) {
    App app = started("echo a | tr a b");
    app.session.selected = 1;
    // A disabled step hands its input on: "a" comes out where "tr a b" would have given "b".
    press(app, chr('-'));
    EXPECT_FALSE(app.steps[1].enabled);
    EXPECT_EQ(app.steps[1].out, "a\n");

    App all = started("echo a | cat");
    run_up_to(all, 1);
    all.session.selected = 0;
    // With the first step selected, this key runs it again and leaves the step after it dirty.
    press(all, chr('R'));
    EXPECT_EQ(dirty_flags(all), ".D");

    App one = started("echo a | cat");
    run_up_to(one, 1);
    one.session.selected = 0;
    // The small letter runs the selected step again but leaves the following step clean.
    press(one, chr('r'));
    EXPECT_EQ(dirty_flags(one), "..");
}

TEST(KeyFlow, EnterInEditStoresTheCommandAndRunsIt) {
    App app = started("echo hi");
    press(app, chr('e'));
    // Set by hand to see who clears it: typing must leave the status alone, and leaving the editor
    // with Enter must remove it.
    app.session.status = "completion note";
    type(app, U" there");
    EXPECT_EQ(app.session.status, "completion note");
    press(app, key(KeyCode::Enter));
    EXPECT_EQ(app.session.mode, Mode::Nav);
    EXPECT_FALSE(app.session.status);
    EXPECT_EQ(app.steps[0].command, "echo hi there");
    EXPECT_EQ(app.steps[0].out, "hi there\n");
}

TEST(KeyFlow, EscInEditDropsTheEdit) {
    App app = started("echo hi | echo b");
    press(app, chr('e'));
    type(app, U"X");
    app.session.status = "completion note";
    // The command, output and clean flag of step 0 are as before the edit. Step 1 is dirty only
    // because it was never run.
    press(app, key(KeyCode::Esc));
    EXPECT_EQ(app.session.mode, Mode::Nav);
    EXPECT_FALSE(app.session.status);
    EXPECT_EQ(app.steps[0].command, "echo hi");
    EXPECT_EQ(app.steps[0].out, "hi\n");
    EXPECT_FALSE(app.steps[0].dirty);
    EXPECT_TRUE(app.steps[1].dirty);
}

// A search in force follows every run: moving to another step searches its
// output.
TEST(KeyFlow, TheSearchFollowsTheSelectedStep) {
    // The doubled backslashes reach the shell as \n, which printf turns into line breaks: three
    // lines, "ab", "b" and "ab".
    App app = started("printf 'ab\\nb\\nab\\n' | grep a");
    type(app, U"/a");
    press(app, key(KeyCode::Enter));
    EXPECT_EQ(lines_of(app.session.search.matches), (std::vector<std::size_t>{0, 2}));
    press(app, key(KeyCode::Right));
    EXPECT_EQ(lines_of(app.session.search.matches), (std::vector<std::size_t>{0, 1}));
}

TEST(KeyFlow, QuitAndTheShellAreLeftToTheLoop) {
    App app = started("echo hi");
    // The keys only return requests and nothing ends here, so the same app can take all three
    // presses.
    EXPECT_TRUE(press(app, chr('q')).quit);
    EXPECT_TRUE(press(app, chr('b')).open_shell);
    EXPECT_TRUE(press(app, chr('c', k_control)).quit);
}

// Ctrl+C cancels a run going; with none, one that comes just after a run
// whose running line was on screen only says so, and the next quits.
TEST(KeyFlow, CtrlCJustAfterARunEndedIsHeldBackOnce) {
    using std::chrono::milliseconds;
    const SteadyTime t0{std::chrono::hours(1)};
    App app = started("echo hi | cat");
    LateInterrupt late;
    note_running_line(late, 1, t0);
    // Position 1 was shown, which the message counts from one as step 2. The run ends at 700 ms
    // and the Ctrl+C comes at 1200 ms, 500 ms later and within the window.
    note_run_end(late, t0, t0 + milliseconds(700));
    Runners runners = shell_runners();
    SteadyTime now = t0 + milliseconds(1200);
    // Holds now by reference, so setting the variable further down moves the time the next Ctrl+C
    // sees.
    runners.hold_back_interrupt = [&] { return hold_back_interrupt(late, now); };
    const KeyEvent ctrl_c = chr('c', k_control);

    bool run_going = true;
    runners.cancel = [&](std::vector<Step>&) { return run_going; };
    // A cancelled run uses up the key before the hold-back is asked, so no status appears and the
    // hold-back is still there for the next press.
    EXPECT_FALSE(
        carry_out(app, handle_key(app.session, app.view, app.steps, ctrl_c), runners).quit);
    EXPECT_EQ(app.session.status, std::nullopt);

    run_going = false;
    EXPECT_FALSE(
        carry_out(app, handle_key(app.session, app.view, app.steps, ctrl_c), runners).quit);
    EXPECT_EQ(app.session.status, "step 2 had already finished");
    // The press before took the hold-back with it, so this one quits although the time has not
    // moved.
    EXPECT_TRUE(carry_out(app, handle_key(app.session, app.view, app.steps, ctrl_c), runners).quit);

    // Too late: it quits at once.
    note_running_line(late, 0, t0 + milliseconds(2000));
    note_run_end(late, t0 + milliseconds(2000), t0 + milliseconds(2500));
    // 1100 ms after the end at 2500 ms, just outside the window of 1000 ms.
    now = t0 + milliseconds(3600);
    EXPECT_TRUE(carry_out(app, handle_key(app.session, app.view, app.steps, ctrl_c), runners).quit);
}

// Only a quit by Ctrl+C abandons; Ctrl+C that cancels a run quits not.
TEST(KeyFlow, CtrlCThatQuitsAbandonsAndQDoesNot) {
    App app = started("echo hi");
    const LoopRequests by_q = press(app, chr('q'));
    EXPECT_TRUE(by_q.quit);
    EXPECT_FALSE(by_q.abandon);
    const LoopRequests by_ctrl_c = press(app, chr('c', k_control));
    EXPECT_TRUE(by_ctrl_c.quit);
    EXPECT_TRUE(by_ctrl_c.abandon);

    Runners cancelling = shell_runners();
    // Answers as if a run were going, so Ctrl+C is spent on the cancel and neither request is
    // made.
    cancelling.cancel = [](std::vector<Step>&) { return true; };
    const LoopRequests cancelled =
        carry_out(app, handle_key(app.session, app.view, app.steps, chr('c', k_control)), cancelling);
    EXPECT_FALSE(cancelled.quit);
    EXPECT_FALSE(cancelled.abandon);
}

}  // namespace
}  // namespace vurn
