/*
 * Drives handle_key with made-up key events on a test App and compares what changed. The helpers
 * of the test session also carry out the effects a key asks for: a run is pretended and its output
 * starts with "ran: ", while quitting and the subshell just set flags. The first tests cover
 * navigation, the middle ones send tables of keys through the prompts, and the last ones follow
 * which commands run, and with what input, once a step is pinned. In prompt texts, ^ marks the
 * cursor.
 */
#include "interaction/keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "interaction/marked_editor.hpp"
#include "interaction/test_session.hpp"
#include "platform/unicode.hpp"

namespace vurn {
namespace {

KeyEvent pasted(std::u32string text) {
    KeyEvent e = key(KeyCode::Paste);
    e.text = std::move(text);
    return e;
}

// An App whose steps count as already run with empty output, so that
// selecting a step runs nothing.
App settled(const std::string& pipeline) {
    App app = make_app(pipeline);
    // Keys still ask for RunUpTo on such an App; the cleared dirty marks are what make that
    // request run nothing.
    for (Step& step : app.steps) {
        store_streams(step, "", "");
        step.dirty = false;
    }
    return app;
}

const char* mode_name(Mode mode) {
    switch (mode) {
        case Mode::Nav:
            return "Nav";
        case Mode::Edit:
            return "Edit";
        case Mode::Save:
            return "Save";
        case Mode::Search:
            return "Search";
    }
    return "?";
}

// Everything a key may change, as one comparable line of text.
std::string state(const App& app) {
    // Pins, shown streams, outputs, matches, jump_pending and last_page_top are not part of this
    // text, so a test that cares about one of them must check it apart. The query is listed beside
    // the search editor because the two can differ until a search copies the text over.
    std::string out = std::string("mode=") + mode_name(app.session.mode) +
                      " selected=" + std::to_string(app.session.selected) +
                      " h=" + std::to_string(app.view.h_scroll) + " v=" + std::to_string(app.view.v_scroll) +
                      " wrap=" + std::to_string(app.view.wrap) + " quit=" + std::to_string(app.quit) +
                      " shell=" + std::to_string(app.shell_requested) + " steps=[";
    for (const Step& step : app.steps) {
        out += step.command + (step.enabled ? "" : "(off)") + (step.dirty ? "(dirty)" : "") + ";";
    }
    out += "] editor=" + marked_utf8(app.session.editor) + " search=" + marked_utf8(app.session.search_editor) +
           " query=" + app.session.search.query + " status=" + app.session.status.value_or("<none>");
    return out;
}

struct ModeSetup {
    const char* name;
    void (*enter)(App&);
};

// The modes are entered by their keys rather than by setting session.mode, so that editors and
// view are in the state a user would find.
const ModeSetup k_modes[] = {
    {"Nav", [](App&) {}},
    {"Edit", [](App& app) { handle_key(app, chr('e')); }},
    {"Save", [](App& app) { handle_key(app, chr('s')); }},
    {"Search", [](App& app) { handle_key(app, chr('/')); }},
};

TEST(Keys, CtrlCQuitsFromEveryModeAndChangesNothingElse) {
    for (const ModeSetup& mode : k_modes) {
        const std::uint8_t with_control[] = {k_control, k_control | k_shift, k_control | k_alt};
        for (const std::uint8_t mods : with_control) {
            SCOPED_TRACE(std::string(mode.name) + " mods " + std::to_string(mods));
            App app = settled("echo hi");
            mode.enter(app);
            if (app.session.mode != Mode::Nav) type(app, U"xy");
            app.session.status = "kept";
            // Copied after all preparation, so the quit flag is the one difference allowed.
            // Nothing is running here, so Interrupt quits, and the status survives because Ctrl+C
            // is handled before Nav clears it.
            App expected = app;
            expected.quit = true;
            handle_key(app, chr('c', mods));
            EXPECT_EQ(state(app), state(expected));
        }
    }
}

TEST(Keys, QQuitsOnlyInNavAndIsTypedInPrompts) {
    for (const ModeSetup& mode : k_modes) {
        const std::uint8_t modifiers[] = {0, k_control, k_alt};
        for (const std::uint8_t mods : modifiers) {
            SCOPED_TRACE(std::string(mode.name) + " mods " + std::to_string(mods));
            App app = settled("echo hi");
            mode.enter(app);
            handle_key(app, chr('q', mods));
            const bool nav = app.session.mode == Mode::Nav;
            EXPECT_EQ(app.quit, nav);
            // What a modified character does differs by prompt: with Ctrl, Edit inserts a letter
            // such as b where Save ignores it. Hence just the plain q is looked for in the text.
            if (nav || mods != 0) continue;
            const LineEditor& prompt = app.session.mode == Mode::Search ? app.session.search_editor : app.session.editor;
            EXPECT_EQ(prompt.chars.back(), U'q');
        }
    }
}

// The ends of the range are tried with and without saturation: a page down from k_top - 20 lands
// exactly on k_top, from k_top - 15 it would pass it by 5 and is held there, and a page up from 7
// stops at 0. G stores the largest offset instead of a row and leaves the horizontal offset alone;
// g clears both.
TEST(Keys, NavScrollKeysSaturateAndIgnoreModifiers) {
    constexpr Offset k_top = std::numeric_limits<Offset>::max();
    const struct {
        const char* name;
        Offset h, v;
        KeyEvent key;
        Offset h_after, v_after;
    } cases[] = {
        {"Down", 4, 0, key(KeyCode::Down), 4, 1},
        {"Down at the top value", 0, k_top, key(KeyCode::Down), 0, k_top},
        {"j", 0, 9, chr('j'), 0, 10},
        {"j held", 0, 9, {KeyCode::Char, 'j', 0, KeyKind::Repeat}, 0, 10},
        {"Ctrl+j", 0, 9, chr('j', k_control), 0, 10},
        {"Alt+j", 0, 9, chr('j', k_alt), 0, 10},
        {"Ctrl+Down", 0, 9, key(KeyCode::Down, k_control), 0, 10},
        {"Up", 0, 9, key(KeyCode::Up), 0, 8},
        {"k at 0", 3, 0, chr('k'), 3, 0},
        {"Page Down", 0, 10, key(KeyCode::PageDown), 0, 30},
        {"Page Down 20 below the top", 0, k_top - 20, key(KeyCode::PageDown), 0, k_top},
        {"Page Down near the top", 0, k_top - 15, key(KeyCode::PageDown, k_control), 0, k_top},
        {"Page Up", 0, 30, key(KeyCode::PageUp), 0, 10},
        {"Page Up at 7", 0, 7, key(KeyCode::PageUp), 0, 0},
        {"l", 5, 0, chr('l'), 6, 0},
        {"l at the top value", k_top, 0, chr('l'), k_top, 0},
        {"h", 5, 2, chr('h'), 4, 2},
        {"h at 0", 0, 2, chr('h'), 0, 2},
        {"g", 5, 9, chr('g'), 0, 0},
        {"Home", 5, 9, key(KeyCode::Home), 0, 0},
        {"Ctrl+Home", 5, 9, key(KeyCode::Home, k_control), 0, 0},
        {"G", 5, 9, chr('G'), 5, k_top},
        {"Alt+G", 5, 9, chr('G', k_alt), 5, k_top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo hi");
        app.view.h_scroll = c.h;
        app.view.v_scroll = c.v;
        app.session.status = "old";
        handle_key(app, c.key);
        EXPECT_EQ(app.view.h_scroll, c.h_after);
        EXPECT_EQ(app.view.v_scroll, c.v_after);
        EXPECT_FALSE(app.session.status);
    }
}

// While a text grows, frames leave the offset past the last page (after
// G, or for a rerun); the keys start from the page the frame showed.
TEST(Keys, VerticalScrollKeysStepFromTheRowShown) {
    constexpr Offset k_top = std::numeric_limits<Offset>::max();
    // The last frame showed the last page, from row 50, of a text that
    // grows (so the frame left the offset unclamped), or a page above it.
    // Down never goes past that last page: a row past it would stay, and
    // show as one row too far once more rows come. On the last page it
    // leaves the offset as it is, so that G's following the end goes on.
    const struct {
        Offset v_before;
        KeyEvent key;
        Offset v_after;
    } cases[] = {
        {k_top, chr('k'), 49},
        {k_top, chr('j'), k_top},
        {k_top, key(KeyCode::PageUp), 30},
        {k_top, key(KeyCode::PageDown), k_top},
        {50, chr('j'), 50},
        {50, key(KeyCode::Down), 50},
        {50, key(KeyCode::PageDown), 50},
        {50, chr('k'), 49},
        {40, chr('j'), 41},
        {40, key(KeyCode::PageDown), 50},
        {49, chr('j'), 50},
        {20, key(KeyCode::PageDown), 40},
    };
    for (const auto& c : cases) {
        App app = settled("echo hi");
        app.view.v_scroll = c.v_before;
        app.view.last_page_top = 50;
        handle_key(app, c.key);
        EXPECT_EQ(app.view.v_scroll, c.v_after)
            << "from " << c.v_before << ": " << testing::PrintToString(c.key.code);
    }
    // Another step: its last page is not known until it is drawn.
    App app = settled("echo a | echo b");
    // With 0 kept as the last page, j could not move at all. Right resets the value to unknown, so
    // both presses count and the offset ends at 2.
    app.view.last_page_top = 0;
    handle_key(app, key(KeyCode::Right));
    handle_key(app, chr('j'));
    handle_key(app, chr('j'));
    EXPECT_EQ(app.view.v_scroll, 2u);
}

// Left and Right are listed because a single step has no neighbour to select or to swap with, and
// n and N because there are no matches to go to. The offsets 3 and 4 make a stray reset visible.
TEST(Keys, NavKeysWithoutMeaningOnlyRemoveTheStatus) {
    const struct {
        const char* name;
        KeyEvent key;
    } cases[] = {
        {"End", key(KeyCode::End)},
        {"Esc", key(KeyCode::Esc)},
        {"Delete", key(KeyCode::Delete)},
        {"Backspace", key(KeyCode::Backspace)},
        {"Insert", key(KeyCode::Insert)},
        {"Tab", key(KeyCode::Tab)},
        {"Shift+Tab", key(KeyCode::BackTab)},
        {"F5", {KeyCode::F, 5, 0, KeyKind::Press}},
        {"unknown", key(KeyCode::Unknown)},
        {"z", chr('z')},
        {"small e acute", chr(U'é')},
        {"Left on the only step", key(KeyCode::Left)},
        {"Right on the only step", key(KeyCode::Right)},
        {"Ctrl+Left on the only step", key(KeyCode::Left, k_control)},
        {"Ctrl+Right on the only step", key(KeyCode::Right, k_control)},
        {"n without matches", chr('n')},
        {"N without matches", chr('N')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo hi");
        app.view.h_scroll = 3;
        app.view.v_scroll = 4;
        app.session.status = "old";
        App expected = app;
        expected.session.status.reset();
        handle_key(app, c.key);
        EXPECT_EQ(state(app), state(expected));
        EXPECT_FALSE(app.view.jump_pending);
    }
}

// Pasted text is never taken as navigation keys; it does not even remove
// the status message, as a key would.
TEST(Keys, APasteInNavChangesNothing) {
    // The letters would quit, delete, edit and scroll if they were read as keys. An ignored key
    // returns before the status is cleared, which is why "kept" stays.
    App app = settled("echo hi | echo b");
    app.session.status = "kept";
    const App before = app;
    handle_key(app, pasted(U"x q d e j G"));
    EXPECT_EQ(state(app), state(before));
}

// Control decides between selecting and moving; Shift and Alt change nothing. A moved step stays
// selected: Ctrl+Left on b, at place 1, gives "bac" with place 0 selected. At either end the key
// does nothing, and then the offsets stay too.
TEST(Keys, LeftAndRightSelectWithoutControlAndMoveWithIt) {
    const struct {
        const char* name;
        std::size_t selected;
        KeyEvent key;
        std::size_t selected_after;
        const char* order;  // the steps by their echoed letters
        bool scrolls_reset;
    } cases[] = {
        {"Left", 1, key(KeyCode::Left), 0, "abc", true},
        {"Shift+Left", 1, key(KeyCode::Left, k_shift), 0, "abc", true},
        {"Left at the first", 0, key(KeyCode::Left), 0, "abc", false},
        {"Right", 0, key(KeyCode::Right), 1, "abc", true},
        {"Alt+Right", 0, key(KeyCode::Right, k_alt), 1, "abc", true},
        {"Right at the last", 2, key(KeyCode::Right), 2, "abc", false},
        {"Ctrl+Left", 1, key(KeyCode::Left, k_control), 0, "bac", true},
        {"Ctrl+Shift+Left", 2, key(KeyCode::Left, k_control | k_shift), 1, "acb", true},
        {"Ctrl+Left at the first", 0, key(KeyCode::Left, k_control), 0, "abc", false},
        {"Ctrl+Alt+Right", 0, key(KeyCode::Right, k_control | k_alt), 1, "bac", true},
        {"Ctrl+Right at the last", 2, key(KeyCode::Right, k_control), 2, "abc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo a | echo b | echo c");
        app.session.selected = c.selected;
        app.view.h_scroll = 5;
        app.view.v_scroll = 6;
        handle_key(app, c.key);
        EXPECT_EQ(app.session.selected, c.selected_after);
        std::string order;
        for (const Step& step : app.steps) order += step.command.back();
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(app.view.h_scroll, c.scrolls_reset ? 0 : 5);
        EXPECT_EQ(app.view.v_scroll, c.scrolls_reset ? 0 : 6);
        EXPECT_EQ(app.session.mode, Mode::Nav);
    }
}

// The second of two steps is selected, so a and | insert at the end, i inserts between the two,
// and d has to fall back to place 0. An empty command shows as a lone semicolon: "echo a;;echo b;"
// holds three steps.
TEST(Keys, NavLettersReachTheStepOperations) {
    const struct {
        const char* name;
        KeyEvent key;
        std::string steps;  // commands, with (off) for a disabled step
        std::size_t selected;
        Mode mode;
        std::string editor;
    } cases[] = {
        {"e", chr('e'), "echo a;echo b;", 1, Mode::Edit, "echo b^"},
        {"Enter", key(KeyCode::Enter), "echo a;echo b;", 1, Mode::Edit, "echo b^"},
        {"Ctrl+Enter", key(KeyCode::Enter, k_control), "echo a;echo b;", 1, Mode::Edit, "echo b^"},
        {"a", chr('a'), "echo a;echo b;;", 2, Mode::Edit, "^"},
        {"bar", chr('|'), "echo a;echo b;;", 2, Mode::Edit, "^"},
        {"i", chr('i'), "echo a;;echo b;", 1, Mode::Edit, "^"},
        {"d", chr('d'), "echo a;", 0, Mode::Nav, "old^"},
        {"-", chr('-'), "echo a;echo b(off);", 1, Mode::Nav, "old^"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo a | echo b");
        app.session.selected = 1;
        // Leftover text shows which keys write the editor: editing replaces it by the command,
        // inserting empties it, and d and - leave it as it was.
        app.session.editor = editor_at("old^");
        handle_key(app, c.key);
        std::string steps;
        for (const Step& step : app.steps) steps += step.command + (step.enabled ? ";" : "(off);");
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(app.session.selected, c.selected);
        EXPECT_EQ(app.session.mode, c.mode);
        EXPECT_EQ(marked_utf8(app.session.editor), c.editor);
    }
}

// r marks one step dirty and R marks all of them, yet both run just up to the selected step, so
// the third stays stale either way. The pretend run repeats its command in the output, which shows
// that a step runs as the whole pipeline up to itself.
TEST(Keys, RRerunsTheSelectedStepAndCapitalRAllUpToIt) {
    const struct {
        char32_t letter;
        std::string first_after;
    } cases[] = {{'r', "stale"}, {'R', "ran: echo a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.letter)));
        App app = settled("echo a | echo b | echo c");
        for (Step& step : app.steps) store_streams(step, "stale", "");
        app.session.selected = 1;
        handle_key(app, chr(c.letter));
        EXPECT_EQ(app.steps[0].out, c.first_after);
        EXPECT_EQ(app.steps[1].out, "ran: echo a | echo b");
        EXPECT_EQ(app.steps[2].out, "stale");
    }
}

TEST(Keys, BRequestsTheSubshellAndStaysInNav) {
    App app = settled("echo hi");
    handle_key(app, chr('b'));
    EXPECT_TRUE(app.shell_requested);
    EXPECT_FALSE(app.quit);
    EXPECT_EQ(app.session.mode, Mode::Nav);
}

TEST(Keys, OSwitchesTheShownStreamAndSearchesItWithoutJumping) {
    App app = settled("echo hi");
    store_streams(app.steps[0], "err out\nx\n", "one\nerr two\n");
    app.session.search.query = "err";
    app.view.h_scroll = 2;
    app.view.v_scroll = 3;
    const struct {
        Stream shown;
        std::string status;
        std::vector<std::size_t> matches;
    } presses[] = {
        {Stream::Stderr, "step 1: viewing stderr", {1}},
        {Stream::Stdout, "step 1: viewing stdout", {0}},
    };
    for (const auto& p : presses) {
        // Stale search state is put back before each press: a switch has to replace the matches,
        // return to the first one and drop a pending jump.
        app.view.jump_pending = true;
        app.session.search.current_match = 1;
        app.session.search.matches = {0, 1};
        handle_key(app, chr('o'));
        EXPECT_EQ(app.steps[0].shown_stream, p.shown);
        EXPECT_EQ(app.session.status, p.status);
        EXPECT_EQ(lines_of(app.session.search.matches), p.matches);
        EXPECT_EQ(app.session.search.current_match, 0u);
        EXPECT_FALSE(app.view.jump_pending);
        EXPECT_EQ(app.view.h_scroll, 2);
        EXPECT_EQ(app.view.v_scroll, 3);
    }
}

TEST(Keys, ONumbersTheSelectedStep) {
    App app = settled("echo a | echo b");
    app.session.selected = 1;
    app.steps[1].shown_stream = Stream::Stderr;
    handle_key(app, chr('o'));
    EXPECT_EQ(app.session.status, "step 2: viewing stdout");
    EXPECT_EQ(app.steps[0].shown_stream, Stream::Stdout);
}

// Unlike selecting another step, switching the wrapping does not reset the scroll offsets, so 4
// and 5 must survive both presses.
TEST(Keys, UTogglesWrappingAndKeepsTheOffsets) {
    App app = settled("echo hi");
    app.view.h_scroll = 4;
    app.view.v_scroll = 5;
    handle_key(app, chr('u'));
    EXPECT_TRUE(app.view.wrap);
    EXPECT_EQ(app.session.status, "output wrapping: ON");
    handle_key(app, chr('u'));
    EXPECT_FALSE(app.view.wrap);
    EXPECT_EQ(app.session.status, "output wrapping: OFF");
    EXPECT_EQ(app.view.h_scroll, 4);
    EXPECT_EQ(app.view.v_scroll, 5);
}

// A case whose two texts are equal says that the key is ignored or, like Backspace at the start,
// has nothing to act on.
struct PromptCase {
    const char* name;
    const char* before;
    KeyEvent key;
    const char* after;
};

// Runs each case on the prompt that `enter_key` opens, checking that the mode, the status
// message, the offsets and the step stay as they were.
void check_prompt_keys(char32_t enter_key, const std::vector<PromptCase>& cases) {
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo hi");
        handle_key(app, chr(enter_key));
        const Mode mode = app.session.mode;
        // A reference into app, so it shows the text after the key as well. The mode is read
        // first, because Search has an editor of its own while Edit and Save share the other.
        LineEditor& prompt = mode == Mode::Search ? app.session.search_editor : app.session.editor;
        prompt = editor_at(c.before);
        // Status and offset are set after the prompt is open, since opening Edit clears the one
        // and resets the other.
        app.session.status = "hint";
        app.view.v_scroll = 3;
        handle_key(app, c.key);
        EXPECT_EQ(marked_utf8(prompt), c.after);
        EXPECT_EQ(app.session.mode, mode);
        EXPECT_EQ(app.session.status, "hint");
        EXPECT_EQ(app.view.v_scroll, 3);
        EXPECT_EQ(app.steps[0].command, "echo hi");
    }
}

// Shared by the Edit, Save and Search tables, so a key that gains a meaning in one prompt has to
// leave this list and go into the tables of the others.
const std::vector<PromptCase> k_ignored_in_prompts = {
    {"Up", "ab^", key(KeyCode::Up), "ab^"},
    {"Down", "ab^", key(KeyCode::Down), "ab^"},
    {"Page Up", "ab^", key(KeyCode::PageUp), "ab^"},
    {"Page Down", "ab^", key(KeyCode::PageDown), "ab^"},
    {"Insert", "ab^", key(KeyCode::Insert), "ab^"},
    {"Shift+Tab", "ab^", key(KeyCode::BackTab), "ab^"},
    {"F1", "ab^", {KeyCode::F, 1, 0, KeyKind::Press}, "ab^"},
};

// The shortcuts want Ctrl alone: with Shift or Alt added, a letter is typed and an arrow moves by
// one character instead of a word. A Ctrl letter without a shortcut is typed too, so Ctrl+B gives
// b. Ctrl+U removes what stands before the cursor, and a pasted | is plain text that does not
// split the step.
TEST(Keys, EditKeysActOnTheEditor) {
    std::vector<PromptCase> cases = {
        {"Ctrl+A", "ab cd^", chr('a', k_control), "^ab cd"},
        {"Ctrl+E", "^ab cd", chr('e', k_control), "ab cd^"},
        {"Ctrl+U keeps what follows", "ab c^d", chr('u', k_control), "^d"},
        {"Ctrl+W", "ab cd^", chr('w', k_control), "ab ^"},
        {"Ctrl+B inserts b", "a^", chr('b', k_control), "ab^"},
        {"Ctrl+Shift+A inserts", "x^", chr('A', k_control | k_shift), "xA^"},
        {"Ctrl+Alt+w inserts", "x^", chr('w', k_control | k_alt), "xw^"},
        {"Alt+x inserts", "a^b", chr('x', k_alt), "ax^b"},
        {"q", "^", chr('q'), "q^"},
        {"non-ASCII", "a^", chr(U'λ'), "aλ^"},
        {"Ctrl+Left", "ab cd^", key(KeyCode::Left, k_control), "ab ^cd"},
        {"Ctrl+Right", "^ab cd", key(KeyCode::Right, k_control), "ab^ cd"},
        {"Ctrl+Shift+Left", "ab cd^", key(KeyCode::Left, k_control | k_shift), "ab c^d"},
        {"Ctrl+Alt+Right", "^ab cd", key(KeyCode::Right, k_control | k_alt), "a^b cd"},
        {"Left", "ab^", key(KeyCode::Left), "a^b"},
        {"Right", "^ab", key(KeyCode::Right), "a^b"},
        {"Home", "ab^", key(KeyCode::Home, k_control), "^ab"},
        {"End", "^ab", key(KeyCode::End), "ab^"},
        {"Backspace", "ab^c", key(KeyCode::Backspace), "a^c"},
        {"Backspace at the start", "^ab", key(KeyCode::Backspace), "^ab"},
        {"Delete", "a^bc", key(KeyCode::Delete), "a^c"},
        {"paste", "a^b", pasted(U"x|y z"), "ax|y z^b"},
    };
    cases.insert(cases.end(), k_ignored_in_prompts.begin(), k_ignored_in_prompts.end());
    check_prompt_keys('e', cases);
}

// The editor shows a byte that is not UTF-8 as U+FFFD but keeps the byte:
// only what is typed changes the command, and a typed U+FFFD is a character.
TEST(Keys, AnEditChangesOnlyTheTypedBytesOfTheCommand) {
    App app = settled("printf '\xff' | od -An -tx1");
    handle_key(app, chr('e'));
    handle_key(app, key(KeyCode::Enter));
    // Accepting at once must be a true round trip: had the byte been written back as U+FFFD, the
    // command would differ and the step would count as changed.
    EXPECT_EQ(app.steps[0].command, "printf '\xff'");
    EXPECT_FALSE(app.steps[0].dirty);

    handle_key(app, chr('e'));
    handle_key(app, chr('x'));
    handle_key(app, key(KeyCode::Enter));
    EXPECT_EQ(app.steps[0].command, "printf '\xff'x");
    // The changed command makes the later step out of date as well, and Enter runs just the first
    // step, so the second keeps its dirty mark.
    EXPECT_TRUE(app.steps[1].dirty);

    handle_key(app, chr('e'));
    // The three characters removed are x, the quote and the stray byte, which counts as one. The
    // typed U+FFFD is then stored as its three bytes EF BF BD where FF stood.
    for (int i = 0; i < 3; ++i) handle_key(app, key(KeyCode::Backspace));
    handle_key(app, chr(U'\uFFFD'));
    handle_key(app, chr('\''));
    handle_key(app, chr('x'));
    handle_key(app, key(KeyCode::Enter));
    EXPECT_EQ(app.steps[0].command, "printf '\xef\xbf\xbd'x");
}

// Unlike Edit, Save drops a character that comes with Ctrl, even with Alt as well, and Ctrl with
// an arrow moves by a single character. Alt or Shift alone still type. Tab does nothing here, as
// completion belongs to Edit.
TEST(Keys, SaveKeysIgnoreControlCharacters) {
    std::vector<PromptCase> cases = {
        {"x", "a^", chr('x'), "ax^"},
        {"Alt+x", "a^", chr('x', k_alt), "ax^"},
        {"Shift+X", "a^", chr('X', k_shift), "aX^"},
        {"q", "a^", chr('q'), "aq^"},
        {"Ctrl+A", "ab^", chr('a', k_control), "ab^"},
        {"Ctrl+E", "^ab", chr('e', k_control), "^ab"},
        {"Ctrl+U", "ab^", chr('u', k_control), "ab^"},
        {"Ctrl+W", "ab^", chr('w', k_control), "ab^"},
        {"Ctrl+B", "ab^", chr('b', k_control), "ab^"},
        {"Ctrl+Alt+x", "ab^", chr('x', k_control | k_alt), "ab^"},
        {"Home", "ab^", key(KeyCode::Home), "^ab"},
        {"End", "^ab", key(KeyCode::End), "ab^"},
        {"Left", "ab^", key(KeyCode::Left), "a^b"},
        {"Ctrl+Left moves one character", "a b^", key(KeyCode::Left, k_control), "a ^b"},
        {"Ctrl+Right moves one character", "^a b", key(KeyCode::Right, k_control), "a^ b"},
        {"Backspace", "ab^", key(KeyCode::Backspace), "a^"},
        {"Delete", "^ab", key(KeyCode::Delete), "^b"},
        {"Tab", "ab^", key(KeyCode::Tab), "ab^"},
        {"paste", "a^b", pasted(U"x y"), "ax y^b"},
    };
    cases.insert(cases.end(), k_ignored_in_prompts.begin(), k_ignored_in_prompts.end());
    check_prompt_keys('s', cases);
}

// Search lies between the two: Ctrl+A, Ctrl+E and Ctrl+U work as in Edit, while Ctrl+W and Ctrl+B
// are ignored rather than typed. This table looks at the prompt text; whether a search followed is
// checked by the next test.
TEST(Keys, SearchKeysEditTheQuery) {
    std::vector<PromptCase> cases = {
        {"x", "a^", chr('x'), "ax^"},
        {"Alt+x", "a^", chr('x', k_alt), "ax^"},
        {"Ctrl+A", "ab^", chr('a', k_control), "^ab"},
        {"Ctrl+E", "^ab", chr('e', k_control), "ab^"},
        {"Ctrl+U keeps what follows", "ab^cd", chr('u', k_control), "^cd"},
        {"Ctrl+W", "ab cd^", chr('w', k_control), "ab cd^"},
        {"Ctrl+B", "ab^", chr('b', k_control), "ab^"},
        {"Ctrl+Shift+A", "ab^", chr('A', k_control | k_shift), "ab^"},
        {"Ctrl+Alt+x", "ab^", chr('x', k_control | k_alt), "ab^"},
        {"Left", "ab^", key(KeyCode::Left), "a^b"},
        {"Ctrl+Right", "^a b", key(KeyCode::Right, k_control), "a^ b"},
        {"Home", "ab^", key(KeyCode::Home), "^ab"},
        {"End", "^ab", key(KeyCode::End), "ab^"},
        {"Backspace", "ab^", key(KeyCode::Backspace), "a^"},
        {"Delete", "^ab", key(KeyCode::Delete), "^b"},
        {"Tab", "ab^", key(KeyCode::Tab), "ab^"},
        {"paste", "a^b", pasted(U"x y"), "ax y^b"},
    };
    cases.insert(cases.end(), k_ignored_in_prompts.begin(), k_ignored_in_prompts.end());
    check_prompt_keys('/', cases);
}

// Whether a Search key searched again is seen in `search_query`, which only
// a search copies from the prompt.
TEST(Keys, SearchSearchesAgainOnlyWhenTheQueryMayHaveChanged) {
    const struct {
        const char* name;
        const char* before;
        KeyEvent key;
        bool searched;
    } cases[] = {
        {"character", "a^", chr('n'), true},
        {"Ctrl+U in the middle", "xx^an", chr('u', k_control), true},
        {"Ctrl+U at the start", "^an", chr('u', k_control), true},
        {"Backspace", "anx^", key(KeyCode::Backspace), true},
        {"Backspace at the start", "^an", key(KeyCode::Backspace), false},
        {"Delete", "an^x", key(KeyCode::Delete), true},
        {"Delete at the end", "an^", key(KeyCode::Delete), false},
        {"Left", "an^", key(KeyCode::Left), false},
        {"Ctrl+A", "an^", chr('a', k_control), false},
        {"Ctrl+B", "an^", chr('b', k_control), false},
        {"paste", "^", pasted(U"an"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app = settled("echo hi");
        store_streams(app.steps[0], "one\nbanana\nfan\n", "");
        handle_key(app, chr('/'));
        app.session.search_editor = editor_at(c.before);
        // A query the prompt does not hold and a match other than the first: a search overwrites
        // both, and without one both survive.
        app.session.search.query = "stale";
        app.session.search.current_match = 1;
        handle_key(app, c.key);
        if (c.searched) {
            EXPECT_EQ(app.session.search.query, "an");
            EXPECT_EQ(lines_of(app.session.search.matches), (std::vector<std::size_t>{1, 2}));
            EXPECT_EQ(app.session.search.current_match, 0u);
            EXPECT_TRUE(app.view.jump_pending);
        } else {
            EXPECT_EQ(app.session.search.query, "stale");
            EXPECT_EQ(app.session.search.current_match, 1u);
            EXPECT_FALSE(app.view.jump_pending);
        }
    }
}

// An App run up to its last step with the first step pinned: the pretend
// runs are forgotten, so that a case sees only the runs its keys start.
App pinned_at_first(const std::string& pipeline) {
    App app = make_app(pipeline);
    // The first step runs before it is pinned, so that there is an output for the later steps to
    // read. Going Right then runs them one at a time, and the last step ends up selected with its
    // result up to date.
    carry_out(app, {RunUpTo{0}});
    handle_key(app, chr('p'));
    while (app.session.selected + 1 < app.steps.size()) handle_key(app, key(KeyCode::Right));
    app.runs.clear();
    app.inputs.clear();
    return app;
}

TEST(Keys, PPinsAndUnpinsTheSelectedStepRunningNothing) {
    App app = make_app("src | f1 | f2");
    // The third step runs here, before the pin is set, from the whole prefix. Its unchanged output
    // at the end shows that neither pinning nor unpinning makes a later result count as out of
    // date.
    carry_out(app, {RunUpTo{2}});
    app.runs.clear();
    app.session.selected = 1;
    handle_key(app, chr('p'));
    EXPECT_TRUE(app.steps[1].pinned);
    EXPECT_EQ(app.session.status, "step 2: pinned");
    handle_key(app, chr('p', k_control));  // like every character key in Nav
    EXPECT_FALSE(app.steps[1].pinned);
    EXPECT_EQ(app.session.status, "step 2: unpinned");
    handle_key(app, chr('p'));
    EXPECT_TRUE(app.runs.empty());
    for (const Step& step : app.steps) EXPECT_FALSE(step.dirty) << step.command;
    // The later step keeps the result it had from the whole prefix.
    EXPECT_EQ(app.steps[2].out, "ran: src | f1 | f2");
}

// What runs after each change, with the first step pinned and the last one
// selected: only what marks the pinned step dirty runs it again; the other
// changes run the later steps from the pinned output.
TEST(Keys, APinnedStepRunsAgainOnlyWhenMarkedDirty) {
    // runs and inputs go in pairs: the command of a run and the text fed to it, nullopt where it
    // starts without input. For R the first pair is src with no input; the next two, f1 and f1 |
    // f2, leave src out and read its output "ran: src" instead.
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        std::vector<std::string> runs;
        std::vector<std::optional<std::string>> inputs;
    } cases[] = {
        {"r on it",
         {key(KeyCode::Left), key(KeyCode::Left), chr('r'), key(KeyCode::Right)},
         {"src"},
         {std::nullopt}},
        {"r on a later step", {chr('r')}, {"f1 | f2"}, {"ran: src"}},
        // The return from the subshell asks for the same as R.
        {"R", {chr('R')}, {"src", "f1", "f1 | f2"}, {std::nullopt, "ran: src", "ran: src"}},
        {"an edit of it",
         {key(KeyCode::Left), key(KeyCode::Left), chr('e'), chr('2'), key(KeyCode::Enter)},
         {"src2"},
         {std::nullopt}},
        {"an edit after it", {chr('e'), chr('2'), key(KeyCode::Enter)}, {"f1 | f22"}, {"ran: src"}},
        {"an edit left as it was", {chr('e'), key(KeyCode::Enter)}, {}, {}},
        {"a toggle after it", {chr('-')}, {"f1"}, {"ran: src"}},
        {"an insertion before it, then a command",
         {key(KeyCode::Left), key(KeyCode::Left), chr('i'), chr('z'), key(KeyCode::Enter),
          key(KeyCode::Right)},
         {"z", "z | src"},
         {std::nullopt, std::nullopt}},
        {"a move of a later step", {key(KeyCode::Left, k_control)}, {"f2"}, {"ran: src"}},
        {"a deletion after it", {chr('d')}, {"f1"}, {"ran: src"}},
    };
    for (const Case& c : cases) {
        App app = pinned_at_first("src | f1 | f2");
        // In the insertion case, Left twice selects src, i puts an empty step before it, and z
        // with Enter runs z. Right then reaches src, now second and dirty, which runs as z | src
        // without input, since a pin serves the steps after it and not its own. In the edit cases,
        // opening the editor also asks for a run of the steps before, which are clean and add
        // nothing to the list.
        for (const KeyEvent& k : c.keys) handle_key(app, k);
        EXPECT_EQ(app.runs, c.runs) << c.what;
        EXPECT_EQ(app.inputs, c.inputs) << c.what;
    }
}

// Moving the pinned step moves its pin; deleting it removes the pin, and
// the steps after it run their whole prefix again.
TEST(Keys, APinnedStepTakesItsPinAlongOrAway) {
    App moved = pinned_at_first("src | f1 | f2");
    handle_key(moved, key(KeyCode::Left));
    handle_key(moved, key(KeyCode::Left));
    // Turns src, f1, f2 into f1, src, f2 with src still selected. f1 runs without input as nothing
    // pinned stands before it, src runs with its new prefix, and going Right feeds f2 the output
    // of that run.
    handle_key(moved, key(KeyCode::Right, k_control));
    EXPECT_TRUE(moved.steps[1].pinned);
    EXPECT_EQ(moved.steps[1].command, "src");
    EXPECT_EQ(moved.runs, (std::vector<std::string>{"f1", "f1 | src"}));
    handle_key(moved, key(KeyCode::Right));
    EXPECT_EQ(moved.runs.back(), "f2");
    EXPECT_EQ(moved.inputs.back(), "ran: f1 | src");

    App deleted = pinned_at_first("src | f1 | f2");
    handle_key(deleted, key(KeyCode::Left));
    handle_key(deleted, key(KeyCode::Left));
    // With the pin gone, no stored output replaces the prefix: f1 is now first, and f2 runs as f1
    // | f2 with no input, not as f2 alone.
    handle_key(deleted, chr('d'));
    handle_key(deleted, key(KeyCode::Right));
    EXPECT_EQ(deleted.runs, (std::vector<std::string>{"f1", "f1 | f2"}));
    EXPECT_EQ(deleted.inputs,
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    for (const Step& step : deleted.steps) EXPECT_FALSE(step.pinned) << step.command;
}

}  // namespace
}  // namespace vurn
