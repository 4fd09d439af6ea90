// The same session under the terminal types users have: each sends its own
// bytes for the keys and offers 8 or 256 colours.
#include <gtest/gtest.h>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

struct TerminalCase {
    std::string term;
    std::string right, ctrl_right, home, end;
    bool bright;  // offers the bright half of the palette
};

// GoogleTest finds this by name lookup and prints a failing case as its terminal type; without it
// the struct would show as raw bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.term; }

// The byte strings have to match what the terminal type's description gives for each key: Right,
// for example, is ESC [ C under some types and ESC O C under others.
const TerminalCase k_terminals[] = {
    {"xterm-256color", "\x1b[C", "\x1b[1;5C", "\x1b[H", "\x1b[F", true},
    {"xterm", "\x1bOC", "\x1b[1;5C", "\x1bOH", "\x1bOF", false},
    {"screen", "\x1bOC", "\x1b[1;5C", "\x1b[1~", "\x1b[4~", false},
    {"tmux-256color", "\x1b[C", "\x1b[1;5C", "\x1b[1~", "\x1b[4~", true},
    {"linux", "\x1b[C", "\x1b[1;5C", "\x1b[1~", "\x1b[4~", false},
};

class Terminals : public Vurn, public testing::WithParamInterface<TerminalCase> {
protected:
    // Hides the fixture's expect_text, which reads session_. The test below keeps its session in a
    // local variable, so session_ stays null here.
    void expect_text(PtySession& s, std::string_view text) {
        EXPECT_TRUE(shows(s, text)) << GetParam().term << ": waiting for " << text << "\n" << shown(s);
    }
};

TEST_P(Terminals, MoveEditAndQuit) {
    const TerminalCase& t = GetParam();
    const std::string pipeline = "printf 'a\\nb\\n' | sort -r | cat";
    LaunchOptions options = options_for({pipeline});
    options.env = {{"TERM", t.term}};
    PtySession s(options);
    expect_text(s, "┌ step 1/3");

    // A step not run yet: dark grey, which 8-colour terminals show as bold black.
    const CellInfo dirty = s.cell(1, 1 + static_cast<int>(pipeline.find("sort")));
    // "sort" starts at offset 18 of the pipeline, and the frame's border takes column 0, so its
    // first letter is in column 19.
    EXPECT_EQ(dirty.text, "s");
    EXPECT_EQ(dirty.fg, t.bright ? 8 : 0);
    EXPECT_EQ(dirty.bold, !t.bright);
    const CellInfo selected = s.cell(1, 1);
    EXPECT_EQ(selected.fg, 0);
    EXPECT_EQ(selected.bg, 3);

    s.send(t.right);
    expect_text(s, "┌ step 2/3 — stdout, 2 lines");
    // The step itself moves: sort swaps places with cat, and the selection goes with it from 2 to
    // 3.
    s.send(t.ctrl_right);
    expect_text(s, "│printf 'a\\nb\\n' | cat | sort -r");
    expect_text(s, "┌ step 3/3");

    s.send("e");
    expect_text(s, "┌ EDIT step 3 / 3");
    // X lands before "sort -r" and Y after it only if both keys are recognised. The shell finds no
    // command Xsort, hence status 127.
    s.send(t.home + "X" + t.end + "Y\r");
    expect_text(s, "│printf 'a\\nb\\n' | cat | Xsort -rY");
    expect_text(s, "[ERROR: 127]");

    s.send("q");
    EXPECT_EQ(s.wait_exit(k_timeout), 0) << shown(s);
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.tty_settings(), s.initial_tty_settings());
}

// Test names may hold only letters, digits and underscores, so "xterm-256color" becomes
// "xterm_256color".
INSTANTIATE_TEST_SUITE_P(Vurn, Terminals, testing::ValuesIn(k_terminals), [](const auto& info) {
    std::string name = info.param.term;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace vurn
