// The interactive workbench through the real binary in a pseudo-terminal:
// what the first frame shows, moving, editing, searching, saving, and what
// reaches the terminal from a command's output.
#include <gtest/gtest.h>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

constexpr int k_rows = 20;
constexpr int k_cols = 100;
// Each step changes the output visibly: printf gives three lines, grep drops a.md, and sort -r
// puts c.txt before b.txt.
const std::string k_three_steps = "printf 'b.txt\\na.md\\nc.txt\\n' | grep txt | sort -r";

class Workbench : public Vurn {
protected:
    // Waits only for the pane's title. A test that reads output rows first waits for text from the
    // output itself.
    PtySession& start(const std::string& pipeline, int rows = k_rows, int cols = k_cols) {
        PtySession& s = launch(options_for({pipeline}, rows, cols));
        expect_text("┌ step 1/");
        return s;
    }
};

TEST_F(Workbench, FirstFrameShowsTheFirstStep) {
    PtySession& s = start(k_three_steps);
    expect_text("│c.txt");
    // The title text fills 26 cells and the corner one, which leaves k_cols - 27 dashes. They are
    // added in a loop because a dash is several bytes and cannot be a fill char. The version is
    // spelled out, so it has to change along with the program's.
    EXPECT_EQ(s.row(0), "┌ VURN v0.10.1 — pipeline " + [] {
        std::string line;
        for (int i = 0; i < k_cols - 27; ++i) line += "─";
        return line + "┐";
    }());
    EXPECT_TRUE(s.row(1).starts_with("│printf 'b.txt\\na.md\\nc.txt\\n' | grep txt | sort -r")) << shown(s);
    EXPECT_TRUE(s.row(3).starts_with("┌ step 1/3 — stdout, 3 lines — nowrap ─")) << shown(s);
    // Border and name take 6 cells and the right border one, so 93 blanks complete the 100
    // columns.
    EXPECT_EQ(s.row(4), "│b.txt" + std::string(k_cols - 7, ' ') + "│");
    EXPECT_TRUE(s.row(6).starts_with("│c.txt"));
    EXPECT_TRUE(s.row(k_rows - 1).starts_with("[NAV] ←/→ steps︙^←/→ shift︙e edit︙")) << shown(s);

    const CellInfo selected = s.cell(1, 1);
    EXPECT_EQ(selected.fg, 0);
    EXPECT_EQ(selected.bg, 3);
    EXPECT_TRUE(selected.bold);
    const int grep_col = 1 + static_cast<int>(k_three_steps.find("grep"));
    const CellInfo dirty = s.cell(1, grep_col);  // not run yet
    EXPECT_EQ(dirty.text, "g");
    EXPECT_EQ(dirty.fg, 8);
    EXPECT_EQ(s.cell(k_rows - 1, 0).fg, 8);
    EXPECT_EQ(s.cell(4, 1).fg, -1);
    quit();
}

TEST_F(Workbench, RightRunsTheNextStepAndLeftComesBack) {
    PtySession& s = start(k_three_steps);
    press("\x1b[C", "┌ step 2/3 — stdout, 2 lines");
    // Output starts in row 4. With a.md filtered out, c.txt moves up from row 6 to row 5.
    EXPECT_TRUE(s.row(5).starts_with("│c.txt")) << shown(s);
    EXPECT_EQ(s.cell(1, 1).fg, 15) << "a step that ran is bright white";
    press("\x1b[C", "┌ step 3/3 — stdout, 2 lines");
    EXPECT_TRUE(s.row(4).starts_with("│c.txt")) << shown(s);
    press("\x1bOD", "┌ step 2/3");  // the application-mode form of Left
    quit();
}

TEST_F(Workbench, EnterCommitsAnEditAndRunsIt) {
    PtySession& s = start(k_three_steps);
    press("\x1b[C", "┌ step 2/3");
    press("e", "┌ EDIT step 2 / 3 — Enter to run, ESC to cancel ");
    EXPECT_TRUE(s.row(1).starts_with("│grep txt ")) << shown(s);
    // "grep txt" fills columns 1 to 8, so a cursor at the end of the text stands in column 9.
    EXPECT_EQ(s.cell(1, 9).bg, 6) << "the cursor cell";
    // While a step is edited the pane shows what it reads, here the three lines of step 1, not the
    // two it printed.
    EXPECT_TRUE(s.row(3).starts_with("┌ step 2/3 — input, 3 lines")) << shown(s);
    // Three Backspaces take "txt" off the end, leaving "grep " for "md"; only a.md then matches.
    press("\x7f\x7f\x7f" "md\r", "│a.md");
    EXPECT_TRUE(s.row(1).starts_with("│printf 'b.txt\\na.md\\nc.txt\\n' | grep md | sort -r")) << shown(s);
    EXPECT_TRUE(s.row(3).starts_with("┌ step 2/3 — stdout, 1 lines")) << shown(s);
    EXPECT_TRUE(s.row(4).starts_with("│a.md")) << shown(s);
    quit();
}

TEST_F(Workbench, SearchHighlightsAndCounts) {
    PtySession& s = start("printf 'one txt\\ntwo\\nTXT three tXt\\n'");
    press("/", "┌ SEARCH — type to search, Enter to accept, ESC to cancel ");
    // The search ignores case and counts lines, not occurrences: "txt", "TXT" and "tXt" are three
    // hits on two lines, hence 1/2.
    press("TXT", "┌ SEARCH TXT — 1/2 — Enter to accept, ESC to cancel ");
    EXPECT_TRUE(s.row(3).starts_with("┌ step 1/1 — stdout, 3 lines — nowrap  — /TXT: 1/2─")) << shown(s);
    // Columns 5 to 7 are "txt" in "one txt", row 4. Columns 1 and 11 are the first letters of
    // "TXT" and "tXt" in row 6, so both hits on one line must be lit.
    for (int col : {5, 6, 7, 1, 11}) {
        const int row = col < 5 || col > 7 ? 6 : 4;
        const CellInfo c = s.cell(row, col);
        EXPECT_EQ(c.bg, 3) << "row " << row << " col " << col << "\n" << shown(s);
        EXPECT_EQ(c.fg, 0);
        EXPECT_TRUE(c.bold);
    }
    // The blank before "txt" stays plain: the highlight starts exactly at the match.
    EXPECT_EQ(s.cell(4, 4).bg, -1);
    press("\r", "2 match(es) for TXT");
    EXPECT_EQ(s.cell(k_rows - 1, 0).fg, 2);
    press("n", "/TXT: 2/2");
    press("N", "/TXT: 1/2");
    quit();
}

TEST_F(Workbench, SaveWritesTheStreamToAFile) {
    PtySession& s = start("printf 'abc\\n'; printf 'oops' >&2");
    expect_text("│abc ");
    press("s", "┌ SAVE step 1 stdout — Enter to write file, ESC to cancel ");
    EXPECT_TRUE(s.row(1).starts_with("│step1.out ")) << shown(s);
    press("\r", "saved 4 bytes of stdout from step 1 to step1.out");
    // Both streams hold 4 bytes, so the count in the status cannot tell them apart; the file's
    // content does.
    EXPECT_EQ(read("step1.out"), "abc\n");
    // Three Backspaces remove the suggested extension and keep "step1.", so the second save goes
    // to a file of its own.
    press("S\x7f\x7f\x7f" "txt\r", "saved 4 bytes of stderr from step 1 to step1.txt");
    EXPECT_EQ(read("step1.txt"), "oops");
    press("s\x1b", "save cancelled");
    quit();
}

TEST_F(Workbench, ControlSequencesInOutputNeverReachTheTerminal) {
    PtySession& s = start("printf 'red\\033[31mX\\033]0;title\\007\\000\\377end\\n'");
    expect_text("end ");
    EXPECT_TRUE(s.row(4).starts_with("│red?[31mX?]0;title??\uFFFDend")) << shown(s);
    EXPECT_EQ(s.cell(4, 1).fg, -1);
    // The screen cannot prove this, since a terminal swallows a title sequence without a trace, so
    // the raw bytes are searched. In the next check the X ties the colour sequence to the
    // command's text, as the program may set colours itself.
    EXPECT_EQ(s.output().find("\x1b]0;title"), std::string::npos);
    EXPECT_EQ(s.output().find("\x1b[31mX"), std::string::npos);
    quit();
}

// U+0378 is unassigned: the C library has no width for it, and with a mark
// on it ncurses would refuse the cell.
TEST_F(Workbench, ACharacterTheTerminalLibraryRefusesShowsAsReplacement) {
    // The octal bytes are U+0378 followed by U+0301, a combining acute accent. Together they take
    // one cell, so a single replacement character stands between "a" and "Cb".
    PtySession& s = start("printf 'a\\315\\270\\314\\201Cb\\n'");
    expect_text("Cb ");
    EXPECT_TRUE(s.row(4).starts_with("│a\uFFFDCb ")) << shown(s);
    quit();
}

TEST_F(Workbench, FollowsANewTerminalSize) {
    PtySession& s = start("echo hi", 20, 60);
    s.resize(26, 90);
    // With 26 rows the help line is row 25 and the pane's bottom border row 24. Corners at both
    // ends of that row show the frame was drawn for the new size; the wait after it lets the help
    // line below arrive.
    ASSERT_TRUE(s.wait_for([&] { return s.row(24).starts_with("└") && s.row(24).ends_with("┘"); }, k_timeout))
        << shown(s);
    s.wait_quiet(30ms, k_timeout);
    EXPECT_TRUE(s.row(25).starts_with("[NAV]"));
    quit();
}

}  // namespace
}  // namespace vurn

namespace vurn {
namespace {

TEST_F(Workbench, QuitLeavesTheNormalScreenAsItWas) {
    // The shell leaves a line on the normal screen before vurn switches to the alternate one; it
    // must be back in row 0 afterwards. With exec vurn takes the shell's place, so quit() sees
    // vurn's own exit status.
    LaunchOptions options = options_for({"-c", "echo before-vurn; exec " + k_binary + " 'echo hi'"});
    options.program = "sh";
    launch(options);
    ASSERT_TRUE(shows(*session_, "┌ step 1/1")) << shown(*session_);
    quit();
    EXPECT_EQ(session_->row(0), "before-vurn") << shown(*session_);
    EXPECT_FALSE(session_->alt_screen());
    EXPECT_TRUE(session_->cursor_visible());
    EXPECT_EQ(session_->tty_settings(), session_->initial_tty_settings());
}

}  // namespace
}  // namespace vurn
