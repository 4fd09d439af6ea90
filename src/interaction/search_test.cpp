/*
 * Tests searching of a step's output, from the keys that type a query to the matching lines, the
 * current match, the status and the pending jump. Steps get their output from memory and no
 * process runs. Setting a query and calling recompute_matches only asks for a search;
 * settle_search carries it to its end, so it has to come before matches are read. The handle_key
 * that takes an App settles after each key, while press_ahead leaves the search waiting, and some
 * tests then call advance_search with a small pace to look at the state between slices.
 */
#include "interaction/search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/keys.hpp"
#include "interaction/test_session.hpp"

namespace vurn {
namespace {

using Lines = std::vector<std::size_t>;



// One step per entry of `outputs`, each already run with that standard output.
App with_outputs(const std::vector<std::string>& outputs) {
    App app = make_app("");
    // Drops whatever steps an empty pipeline gives, so that step i holds outputs[i] and the
    // default selection, 0, is the first output.
    app.steps.clear();
    for (const std::string& out : outputs) {
        Step step = new_step("true");
        store_streams(step, out, "");
        step.dirty = false;
        app.steps.push_back(std::move(step));
    }
    return app;
}

// Gives the zero-based matching lines of a single output. The query is set without any key, so it
// must be in place before recompute_matches asks for the search.
Lines matches_for(const std::string& text, const std::string& query) {
    App app = with_outputs({text});
    app.session.search.query = query;
    recompute_matches(app.session);
    settle_search(app);
    return lines_of(app.session.search.matches);
}

// Both sides are lowered before they are compared. A capital sigma ending a word lowers to ς, so
// ΟΔΟΣ finds "οδος" but not "οδοσ". Only the "\r" right before "\n" is dropped: "a\rb\r\n" still
// matches "a\rb", while a query of "\r" finds nothing in "one\r\n". The byte E9 alone is invalid
// UTF-8 and reads as U+FFFD, so a query for that character finds it and a query for "é" does not.
TEST(Search, MatchesAreLinesContainingTheQueryInAnyCase) {
    const struct {
        const char* name;
        std::string text;
        std::string query;
        Lines expected;
    } cases[] = {
        {"capitals find small letters", "apple\nBanana\nband\n", "AN", {1, 2}},
        {"mixed case", "Error here\nerror again\nfine\n", "eRRoR", {0, 1}},
        {"a line is listed once", "banana\nx\nan\n", "an", {0, 2}},
        {"Greek capitals", "καλημέρα κόσμε\nάλλο\n", "ΚΑΛΗΜΈΡΑ", {0}},
        {"final capital sigma", "η οδος\nοδοσ\n", "ΟΔΟΣ", {0}},
        {"no line matches", "abc\ndef\n", "x", {}},
        {"empty query is no search", "abc\ndef\n", "", {}},
        {"empty text has no lines", "", "a", {}},
        {"text after the last newline is a line", "x\nlast", "LAST", {1}},
        {"no match across a line end", "one\ntwo\n", "e\nt", {}},
        {"carriage return before newline dropped", "one\r\ntwo\r\n", "\r", {}},
        {"carriage return lines", "one\r\ntwo\r\n", "two", {1}},
        {"lone carriage return kept", "a\rb\r\nc\n", "a\rb", {0}},
        {"invalid bytes become U+FFFD", "ok\nx\xe9y\n", "x\xEF\xBF\xBDy", {1}},
        {"raw bytes are not searched", "ok\nx\xe9y\n", "x\xc3\xa9y", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches_for(c.text, c.query), c.expected);
    }
}

// A search asked for by recompute_matches puts current_match back to 0 but leaves jump_pending
// alone: true stays true here, and false stays false below although there are matches.
TEST(Search, RecomputeSearchesTheShownStreamOfTheSelectedStep) {
    App app = with_outputs({"hit\n", "miss\nhit\n"});
    store_streams(app.steps[1], "miss\nhit\n", "hit\nhit too\nno\n");
    app.session.selected = 1;
    app.session.search.query = "hit";
    app.session.search.current_match = 1;
    app.view.jump_pending = true;
    recompute_matches(app.session);
    settle_search(app);
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{1}));
    EXPECT_EQ(app.session.search.current_match, 0u);
    EXPECT_TRUE(app.view.jump_pending);

    app.steps[1].shown_stream = Stream::Stderr;
    app.view.jump_pending = false;
    recompute_matches(app.session);
    settle_search(app);
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{0, 1}));
    EXPECT_FALSE(app.view.jump_pending);
}

// Each field checked below first gets a leftover value that differs from the expected one, so none
// can pass merely by holding its default.
TEST(Search, BeginSearchStartsFromAnEmptyQuery) {
    App app = with_outputs({"abc\n"});
    app.session.search_editor.chars = U"old";
    app.session.search_editor.cursor = 3;
    app.session.search.query = "old";
    app.session.search.matches = {0};
    app.session.search.current_match = 1;
    app.session.status = "message";
    begin_search(app.session);
    EXPECT_EQ(app.session.mode, Mode::Search);
    EXPECT_TRUE(app.session.search_editor.chars.empty());
    EXPECT_EQ(app.session.search_editor.cursor, 0u);
    EXPECT_EQ(app.session.search.query, "");
    EXPECT_TRUE(app.session.search.matches.empty());
    EXPECT_EQ(app.session.search.current_match, 0u);
    EXPECT_FALSE(app.session.status);
}

// The slash itself drops the old query "b" and the message. Esc then leaves the search empty and
// does not bring the earlier one back.
TEST(Search, SlashThenEscLeavesNoSearchAndNoStatus) {
    App app = with_outputs({"abc\n"});
    app.session.search.query = "b";
    recompute_matches(app.session);
    settle_search(app);
    app.session.status = "message";
    handle_key(app, chr('/'));
    handle_key(app, key(KeyCode::Esc));
    EXPECT_EQ(app.session.mode, Mode::Nav);
    EXPECT_EQ(app.session.search.query, "");
    EXPECT_TRUE(app.session.search.matches.empty());
    EXPECT_FALSE(app.session.status);
}

TEST(Search, TypingJumpsToTheFirstMatchWhenThereIsOne) {
    App app = with_outputs({"one\nbanana\nfan\n"});
    handle_key(app, chr('/'));
    type(app, U"a");
    EXPECT_EQ(app.session.search.query, "a");
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{1, 2}));
    EXPECT_TRUE(app.view.jump_pending);

    // Stands in for the frame that would have jumped. Since "az" has no match, the second key must
    // not set the flag again.
    app.view.jump_pending = false;
    app.session.search.current_match = 1;
    type(app, U"z");
    EXPECT_EQ(app.session.search.query, "az");
    EXPECT_TRUE(app.session.search.matches.empty());
    EXPECT_EQ(app.session.search.current_match, 0u);
    EXPECT_FALSE(app.view.jump_pending);
}

// The count is of lines, not of occurrences: "banana" holds "an" twice and counts once, so AN
// gives 2 with "band". The status shows the query as typed, not lowered, and an empty query leaves
// the text ending in a space.
TEST(Search, EnterReportsTheMatchingLinesAndKeepsTheSearch) {
    const struct {
        std::u32string typed;
        std::string status;
        Lines matches;
    } cases[] = {
        {U"AN", "2 match(es) for AN", {0, 1}},
        {U"nan", "1 match(es) for nan", {0}},
        {U"zz", "no match for zz", {}},
        {U"", "no match for ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        App app = with_outputs({"banana\nband\nx\n"});
        handle_key(app, chr('/'));
        type(app, c.typed);
        // Read before Enter, because typing has already asked for the jump when there is a match;
        // Enter must neither add nor cancel one.
        const bool jump = app.view.jump_pending;
        handle_key(app, key(KeyCode::Enter));
        EXPECT_EQ(app.session.mode, Mode::Nav);
        EXPECT_EQ(app.session.status, c.status);
        EXPECT_EQ(lines_of(app.session.search.matches), c.matches);
        EXPECT_EQ(app.view.jump_pending, jump);
    }
}

TEST(Search, EscDropsTheSearchButKeepsStatusAndPrompt) {
    App app = with_outputs({"banana\n"});
    handle_key(app, chr('/'));
    type(app, U"an");
    app.session.status = "set while searching";
    type(app, U"a");
    EXPECT_EQ(app.session.status, "set while searching");
    // Only one line matches, so 1 is no real position; it is there to show that Esc sets the
    // position back to 0.
    app.session.search.current_match = 1;
    handle_key(app, key(KeyCode::Esc));
    EXPECT_EQ(app.session.mode, Mode::Nav);
    EXPECT_EQ(app.session.search.query, "");
    EXPECT_TRUE(app.session.search.matches.empty());
    EXPECT_EQ(app.session.search.current_match, 0u);
    EXPECT_EQ(app.session.status, "set while searching");
    // The prompt keeps its characters after Esc; the next begin_search is what empties it.
    EXPECT_EQ(app.session.search_editor.chars, U"ana");
}

TEST(Search, NAndCapitalNWrapAround) {
    const struct {
        std::size_t current;
        char32_t letter;
        std::size_t after;
    } cases[] = {
        {0, 'n', 1}, {1, 'n', 2}, {2, 'n', 0}, {0, 'N', 2}, {2, 'N', 1}, {1, 'N', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)) + " from " +
                     std::to_string(c.current));
        App app = with_outputs({"a\nb\na\nb\na\n"});
        // Set without keys, so no edit has asked for a jump and the flag checked below can only
        // come from "n" or "N".
        app.session.search.query = "a";
        recompute_matches(app.session);
        settle_search(app);
        ASSERT_EQ(lines_of(app.session.search.matches), (Lines{0, 2, 4}));
        app.session.search.current_match = c.current;
        handle_key(app, chr(c.letter));
        EXPECT_EQ(app.session.search.current_match, c.after);
        EXPECT_TRUE(app.view.jump_pending);
    }
}

// The query stays in force after Enter, so moving to another step searches that step's text and
// starts again at its first match. Step 1 has two matches, so two presses of "n" go from 0 to 1
// and back to 0.
TEST(Search, MatchesFollowTheSelectedStep) {
    App app = with_outputs({"a1\nb\n", "x\na2\na3\n"});
    handle_key(app, chr('/'));
    type(app, U"A");
    handle_key(app, key(KeyCode::Enter));
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{0}));

    handle_key(app, key(KeyCode::Right));
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{1, 2}));
    EXPECT_EQ(app.session.search.current_match, 0u);
    handle_key(app, chr('n'));
    EXPECT_EQ(app.session.search.current_match, 1u);
    handle_key(app, chr('n'));
    EXPECT_EQ(app.session.search.current_match, 0u);
}

TEST(Search, ARerunSearchesTheNewOutput) {
    App app = with_outputs({"x\nx\n"});
    // pretend_run answers with the pipeline text, so this command is what puts an "a" into the new
    // output; the old one has none.
    app.steps[0].command = "echo a";
    app.session.search.query = "A";
    recompute_matches(app.session);
    settle_search(app);
    ASSERT_EQ(lines_of(app.session.search.matches), Lines{});
    handle_key(app, chr('r'));
    ASSERT_EQ(app.steps[0].out, "ran: echo a");
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{0}));
}

// The loop carries out keys that come together one after the other and
// searches once, before the next frame.
void press_ahead(App& app, const std::vector<KeyEvent>& keys) {
    // This handle_key only returns effects, and carry_out does not search to the end. The App
    // overload would settle after each key, and nothing would be left waiting.
    for (const KeyEvent& k : keys) carry_out(app, handle_key(app.session, app.view, app.steps, k));
}

TEST(Search, KeysTypedAheadFindWhatKeysOneAtATimeFind) {
    const std::string text = "Error one\nerr\nERROR two\nnone\nerror\r\nerrorerror\n";
    const std::vector<KeyEvent> typings[] = {
        {chr('E'), chr('R'), chr('R')},
        {chr('e'), chr('r'), chr('x'), key(KeyCode::Backspace), chr('o')},
        {chr('r'), chr('o'), chr('r'), chr(' ')},
        {chr('x'), chr('u', k_control), chr('n'), chr('o')},
        {chr('z'), key(KeyCode::Backspace)},
    };
    for (const auto& keys : typings) {
        App one = with_outputs({text});
        handle_key(one, chr('/'));
        for (const KeyEvent& k : keys) handle_key(one, k);

        App ahead = with_outputs({text});
        handle_key(ahead, chr('/'));
        press_ahead(ahead, keys);
        // Nothing is searched until the loop goes on.
        const bool query = !ahead.session.search.query.empty();
        EXPECT_TRUE(ahead.session.search.matches.empty());
        EXPECT_EQ(ahead.session.search.searching, query);
        settle_search(ahead);

        SCOPED_TRACE(one.session.search.query);
        EXPECT_EQ(ahead.session.search.query, one.session.search.query);
        EXPECT_EQ(lines_of(ahead.session.search.matches), lines_of(one.session.search.matches));
        EXPECT_EQ(ahead.session.search.current_match, one.session.search.current_match);
        // A jump to the first match of what was typed, when there is one.
        EXPECT_EQ(ahead.view.jump_pending, !ahead.session.search.matches.empty());
        EXPECT_FALSE(ahead.session.search.searching);
    }
}

std::string lines_with_hits(int count, int every) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i % every == every - 1 ? "a hit here\n" : "nothing much\n";
    return text;
}

TEST(Search, EnterBeforeTheSearchEndsSaysTheCountOnceItIsKnown) {
    App app = with_outputs({lines_with_hits(400, 40), "hit\n"});
    press_ahead(app, {chr('/'), chr('h'), chr('i'), chr('t'), key(KeyCode::Enter)});
    EXPECT_EQ(app.session.mode, Mode::Nav);
    EXPECT_FALSE(app.session.status);
    // The first hit starts 507 bytes into a text of 5180. The first slice has to reach it and yet
    // stop before the end, so that matches exist while the count is still unknown.
    const SearchPace slice{.task_size = 64, .most = 2000};
    EXPECT_TRUE(advance_search(app.session, app.view, app.steps, slice));
    EXPECT_FALSE(app.session.status);
    EXPECT_FALSE(app.session.search.matches.empty());
    // advance_search returns true while there is more to search; the report appears only once it
    // has returned false.
    while (advance_search(app.session, app.view, app.steps, slice)) {
    }
    EXPECT_EQ(app.session.status, "10 match(es) for hit");

    // Another step before the end: the count would be of another text.
    press_ahead(app,
                {chr('/'), chr('h'), chr('i'), chr('t'), key(KeyCode::Enter), key(KeyCode::Right)});
    // The slash has cleared the earlier report, and Right changes the step before any slice runs.
    // The report Enter asked for is dropped with the old text, so no status appears even though
    // step 1 has a match.
    settle_search(app);
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{0}));
    EXPECT_FALSE(app.session.status);
}

// The jump an edit asks for waits for the first match, however many slices
// come before it; later slices do not jump again.
TEST(Search, TheViewJumpsOnceTheFirstMatchIsFound) {
    App app = with_outputs({lines_with_hits(300, 200)});
    press_ahead(app, {chr('/'), chr('h'), chr('i'), chr('t')});
    const SearchPace slice{.task_size = 100, .most = 500};
    while (app.session.search.matches.empty()) {
        // Also keeps the loop finite: a search that ended without a match would return false and
        // leave the test here.
        ASSERT_TRUE(advance_search(app.session, app.view, app.steps, slice));
        EXPECT_EQ(app.view.jump_pending, !app.session.search.matches.empty());
    }
    EXPECT_EQ(app.session.search.current_match, 0u);
    app.view.jump_pending = false;  // the frame jumped
    settle_search(app);
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{199}));
    EXPECT_FALSE(app.view.jump_pending);
}

// A search that ended without a match asks for no jump later, when a
// running step brings one.
TEST(Search, ALaterMatchOfAGrowingStreamDoesNotJump) {
    App app = with_outputs({"nothing\n"});
    app.steps[0].streaming = true;
    handle_key(app, chr('/'));
    type(app, U"xyz");
    ASSERT_TRUE(app.session.search.matches.empty());
    ASSERT_FALSE(app.view.jump_pending);
    // The buffer grows with no call to recompute_matches, so settle_search must notice the new
    // bytes by itself and go on from where the search ended.
    app.steps[0].out.append("a xyz\n");
    settle_search(app);
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{1}));
    EXPECT_FALSE(app.view.jump_pending);
}

// While the step runs, its last line may still grow: it is searched once
// its "\n" has come, so that what comes later on that line is not missed.
TEST(Search, TheLastLineOfAGrowingStreamIsSearchedWhenItEnds) {
    App app = with_outputs({"nothing\nx"});
    app.steps[0].streaming = true;
    handle_key(app, chr('/'));
    type(app, U"xyz");
    settle_search(app);
    ASSERT_TRUE(app.session.search.matches.empty());
    app.steps[0].out.append("yz\n");
    settle_search(app);
    EXPECT_EQ(lines_of(app.session.search.matches), (Lines{1}));
}

}  // namespace
}  // namespace vurn
