/*
 * Draws whole frames into in-memory buffers and compares them, cell by cell, with the expected
 * text and styles. An App holds what a frame is drawn from; a Screen joins it with a Buffer and a
 * PaneCache that live on from one draw to the next. So a test sets up steps, session and view,
 * draws, and reads back the rows, the style letters and the offsets that drawing wrote into the
 * view. Styles are read from the buffer and so need a draw first. Texts too long for one frame are
 * drawn again until the cache reports no more work.
 */
#include "screen/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "interaction/keys.hpp"
#include "interaction/search.hpp"
#include "screen/palette.hpp"
#include "screen/running_line.hpp"
#include "tui/test_view.hpp"

namespace vurn {
namespace {

// An App whose steps already hold results, as if they had been run.
Step ran(std::string command, std::string out, std::optional<std::string> error = std::nullopt,
         std::string err = "") {
    // The stored streams make the step look finished: not dirty, and showing stderr when there is
    // an error, else stdout. That is why a failed step without output shows "(empty stderr)" in
    // its pane.
    Step s = new_step(std::move(command));
    store_streams(s, std::move(out), std::move(err));
    s.error = std::move(error);
    s.dirty = false;
    s.shown_stream = s.error ? Stream::Stderr : Stream::Stdout;
    return s;
}

// What a frame is drawn from.
struct App {
    std::vector<Step> steps;
    StepsInput input;
    Session session;
    View view;
};

// One terminal of a fixed size. View and cache carry over between draws, so a second draw starts
// from the offsets and the counts the first one left; a test that needs a clean start makes a new
// Screen.
struct Screen {
    App app;
    Buffer buf;
    PaneCache cache;
    Screen(std::uint16_t w, std::uint16_t h) : buf(w, h) {}
    Rows draw() {
        // No running line is passed here, so the bottom row shows the status or the help. The test
        // of the running line calls draw_frame itself.
        draw_frame(buf, app.steps, app.input, app.session, app.view, cache);
        return rows(buf);
    }
    // Draws, then keeps the text rows of the pane. Rows 0 to 2 are the top area and row 3 is the
    // pane's upper border; the last two are its lower border and the bottom row. A height of h
    // thus gives h - 6 rows, and h must be at least 6, or the two iterators cross.
    Rows pane_rows() {
        Rows all = draw();
        return Rows(all.begin() + 4, all.end() - 2);
    }
};

// One letter for each style, and '.' for a cell with none of these. Some letters stand for more
// than their own entry in the expected rows: 'Y' is also the selected step, 'd' also the
// separators of the bar, and 'r' also the help row under a failed step.
const StyleLegend k_legend = {
    {palette::match, 'Y'},       {palette::disabled_step, 'b'},
    {palette::failed_step, 'r'}, {palette::dirty_step, 'd'},
    {palette::clean_step, 'w'},  {palette::cursor, 'C'},
    {palette::status, 'g'},      {palette::selected_disabled_step, 'B'},
};

TEST(DrawFrame, FirstFrameOfAThreeStepPipeline) {
    Screen s(44, 8);
    // Only the first step has run; the other two come from new_step and are still dirty, which the
    // style check below relies on.
    s.app.steps = {ran("ls", "a.txt\nb.md\n"), new_step("grep txt"), new_step("sort")};
    EXPECT_EQ(s.draw(), (Rows{
                            "┌ VURN v0.10.1 — pipeline ─────────────────┐",
                            "│ls | grep txt | sort                      │",
                            "└──────────────────────────────────────────┘",
                            "┌ step 1/3 — stdout, 2 lines — nowrap ─────┐",
                            "│a.txt                                     │",
                            "│b.md                                      │",
                            "└──────────────────────────────────────────┘",
                            "[NAV] ←/→ steps︙^←/→ shift︙e edit︙a add︙",
                        }));
    // Of the 42 inner cells, "ls" takes 2 as the selected step. Two separators of 3, "grep txt"
    // with 8 and "sort" with 4 make the 18 of 'd'. The 23 dots are the 22 blank cells and the
    // right border.
    EXPECT_EQ(styles(s.buf, k_legend)[1],
              "." + std::string(2, 'Y') + std::string(18, 'd') + std::string(23, '.'));
}

TEST(DrawFrame, StepBarStylesFollowTheStepState) {
    Screen s(40, 6);
    // Both failed and disabled: the bar must show it as disabled, since step_style looks at
    // enabled before it looks at error.
    Step disabled_failed = ran("d", "", "1");
    disabled_failed.enabled = false;
    s.app.steps = {ran("a", ""), ran("b", "", "2"), new_step("c"), disabled_failed, ran("e", "")};
    s.app.session.selected = 4;
    s.draw();
    // Skipping the border at 0, the labels stand at 1, 5, 9, 13 and 17 with three separator cells
    // between them: clean, failed, dirty, disabled, selected. The selected step has a result like
    // the first one, but selection outranks the other states.
    EXPECT_EQ(styles(s.buf, k_legend)[1].substr(1, 17), "wdddrdddddddbdddY");

    // Selection still comes first, but a disabled step has a selected style of its own.
    s.app.steps[4].enabled = false;
    s.draw();
    EXPECT_EQ(styles(s.buf, k_legend)[1].substr(17, 1), "B");
}

TEST(DrawFrame, StepBarScrollsTheSelectedLabelIntoView) {
    // The labels cover columns 0 to 5, 8 to 14 and 17 to 32, ends not included. To show the end of
    // the third one, the bar starts at 32 - 20 = 12, in the middle of "second".
    Screen s(22, 6);  // inner width 20
    s.app.steps = {ran("first", ""), ran("second", ""), ran("third-long-name", "")};
    s.app.session.selected = 2;
    EXPECT_EQ(s.draw()[1], "│nd | third-long-name│");
    EXPECT_EQ(s.app.view.step_bar_offset, 12);
    // The selected label now starts before the offset 12 left by the last frame, so the bar moves
    // back to the label's start, 0.
    s.app.session.selected = 0;
    EXPECT_EQ(s.draw()[1], "│first | second | thi│");
    EXPECT_EQ(s.app.view.step_bar_offset, 0);

    // This label has 26 characters and cannot fit into 20 cells. The bar then starts at the
    // label's first character, column 17, and cuts its end, as the start says more about the step.
    s.app.steps[2].command = "a-label-wider-than-the-bar";
    s.app.session.selected = 2;
    EXPECT_EQ(s.draw()[1], "│a-label-wider-than-t│");
}

// A pinned step reads as pinned without colour, and its mark counts in the
// bar's offsets like the label itself.
TEST(DrawFrame, StepBarMarksPinnedSteps) {
    Screen s(30, 6);  // inner width 28
    // The empty command tests the mark together with the placeholder: "[pin] " and "<empty>" make
    // a label of 13 characters.
    s.app.steps = {ran("seq 9", ""), ran("grep 7", ""), new_step("")};
    s.app.steps[0].pinned = true;
    s.app.steps[2].pinned = true;
    EXPECT_EQ(s.draw()[1], "│[pin] seq 9 | grep 7 | [pin]│");
    // The mark takes the style of its step: 6 cells of mark and 5 of "seq 9" are the 11 of 'Y'.
    EXPECT_EQ(styles(s.buf, k_legend)[1].substr(0, 21),
              "." + std::string(11, 'Y') + "ddd" + std::string(6, 'w'));
    // With the marks counted, the labels cover 0 to 11, 14 to 20 and 23 to 36, so the offset is 36
    // - 28 = 8. Without them the bar would stop too early and cut the selected label.
    s.app.session.selected = 2;
    EXPECT_EQ(s.draw()[1], "│q 9 | grep 7 | [pin] <empty>│");
    EXPECT_EQ(s.app.view.step_bar_offset, 8);
}

TEST(DrawFrame, EmptyCommandShowsPlaceholderLabel) {
    Screen s(20, 6);
    s.app.steps = {ran("", "")};
    EXPECT_EQ(s.draw()[1], "│<empty>           │");
    // The placeholder takes the style of the selected step over its 7 cells. label_width counts
    // the same 7 by a number of its own, so the text and that number must change together.
    EXPECT_EQ(styles(s.buf, k_legend)[1].substr(1, 8), "YYYYYYY.");
}

TEST(DrawFrame, EditLineKeepsTheCursorCellInView) {
    Screen s(12, 6);  // inner width 10
    // The command has 18 characters and set_text leaves the cursor after the last. The cursor
    // needs a blank cell there, so 19 cells are to be shown in 10, and the view starts at 19 - 10
    // = 9, the "4".
    s.app.steps = {ran("echo 0123456789abc", "")};
    s.app.session.mode = Mode::Edit;
    set_text(s.app.session.editor, s.app.steps[0].command);
    Rows r = s.draw();
    EXPECT_EQ(r[0], "┌ EDIT step┐");
    EXPECT_EQ(r[1], "│456789abc │");
    // The cursor's blank cell is the last inner one, index 10 of the row, right before the border.
    EXPECT_EQ(styles(s.buf, k_legend)[1], "..........C.");
    // The cursor goes back to 0, before the offset 9 that the last frame left, and the view must
    // follow it.
    move_home(s.app.session.editor);
    EXPECT_EQ(s.draw()[1], "│echo 01234│");
    EXPECT_EQ(s.app.view.edit_offset, 0);
}

TEST(DrawFrame, BottomRowShowsStatusOrHelp) {
    // One column less than the long help of the Nav mode needs: at 219 the row has the short form,
    // at 220 the long one below.
    Screen s(219, 6);
    s.app.steps = {ran("false", "", "1")};
    s.draw();
    // The help itself turns to the error style when the selected step has failed, so a failure is
    // seen even if its label is out of view.
    EXPECT_EQ(styles(s.buf, k_legend)[5][0], 'r');
    EXPECT_TRUE(rows(s.buf)[5].starts_with("[NAV] ←/→ steps︙"));

    Screen wide(220, 6);
    wide.app.steps = {ran("true", "")};
    EXPECT_TRUE(wide.draw()[5].starts_with("[NAV] ←/→ steps | ^←/→ move step"));

    // Only the text up to the first line end is drawn, as there is a single row for it. The step
    // still has its error, yet the row takes the status style, because a status comes before the
    // help.
    s.app.session.status = "saved 3 bytes\nsecond line";
    Rows r = s.draw();
    EXPECT_TRUE(r[5].starts_with("saved 3 bytes   "));
    EXPECT_EQ(styles(s.buf, k_legend)[5].substr(0, 13), "ggggggggggggg");

    for (auto [mode, help] : {std::pair{Mode::Save, "[SAVE] type filename"},
                              std::pair{Mode::Search, "[SEARCH] type query"},
                              std::pair{Mode::Edit, "[EDIT] Enter run | ESC"}}) {
        // A status left in place would hide the help of each mode, so it is reset before the draw.
        s.app.session.status.reset();
        s.app.session.mode = mode;
        EXPECT_TRUE(s.draw()[5].starts_with(help)) << help;
    }
}

// What to do about the run comes before the command, so that a narrow
// screen cuts the command and keeps the time, the bytes and, where there is
// room, how to cancel.
TEST(DrawFrame, TheRunningLineCutsTheCommandFirst) {
    using namespace std::chrono_literals;
    // Position 1 reads as step 2. 1349 ms gives 13 tenths, hence "1.3". The spaces around the
    // command are trimmed, or they would take up cells the command could use.
    const std::string line = running_line(
        1, "  grep -v total | sort -k5 -n | tail -40 | awk '{print $5, $9}' ", 1349ms, 4096);
    // The part before the command takes 55 cells, so 80 columns leave 25 for the command, while 40
    // columns end inside "Ctrl+C". The running line has no mark where it is cut.
    const struct {
        std::uint16_t width;
        std::string bottom;
    } cases[] = {
        {80, "running step 2 — 1.3 s, 4096 bytes — Ctrl+C to cancel: grep -v total | sort -k5 "},
        {40, "running step 2 — 1.3 s, 4096 bytes — Ctr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Screen s(c.width, 8);
        s.app.steps = {ran("true", ""), ran("sleep 5", "")};
        // Called directly to pass the running line, which shows because the session has no status.
        draw_frame(s.buf, s.app.steps, s.app.input, s.app.session, s.app.view, s.cache, line);
        EXPECT_EQ(rows(s.buf).back(), c.bottom);
    }
}

TEST(DrawFrame, PromptTitles) {
    Screen s(100, 6);
    s.app.steps = {ran("ls", "x\n"), ran("wc", "")};
    s.app.session.selected = 1;
    s.app.session.mode = Mode::Save;
    // The title names the stream that would be saved, which is set apart from the stream the pane
    // shows: this step shows stdout.
    s.app.session.save_stream = Stream::Stderr;
    EXPECT_TRUE(
        s.draw()[0].starts_with("┌ SAVE step 2 stderr — Enter to write file, ESC to cancel ─"));
    s.app.session.mode = Mode::Search;
    EXPECT_TRUE(
        s.draw()[0].starts_with("┌ SEARCH — type to search, Enter to accept, ESC to cancel ─"));
    s.app.session.search.query = "zz";
    EXPECT_TRUE(
        s.draw()[0].starts_with("┌ SEARCH zz — no match — Enter to accept, ESC to cancel ─"));
    s.app.session.search.matches = {0, 3};
    s.app.session.search.current_match = 1;
    EXPECT_TRUE(s.draw()[0].starts_with("┌ SEARCH zz — 2/2 — Enter to accept, ESC to cancel ─"));
    s.app.session.mode = Mode::Edit;
    EXPECT_TRUE(s.draw()[0].starts_with("┌ EDIT step 2 / 2 — Enter to run, ESC to cancel ─"));
}

// A pane cell must not receive a control character, or the terminal would obey it. Each case gives
// three rows of 10 cells. A carriage return before a line feed belongs to the line end, but alone
// it becomes "?", as does an escape. Tabs fill up to the next multiple of 8, so "x" and "y" both
// land in column 8. Bytes that are not UTF-8 show as replacement characters.
TEST(OutputPane, RewritesLineEndsTabsAndControlCharacters) {
    struct Case {
        std::string out;
        Rows rows;
    } cases[] = {
        {"a\r\nb\n", {"│a         │", "│b         │", "│          │"}},
        {"a\rb", {"│a?b       │", "│          │", "│          │"}},
        {"abc\tx\n\ty", {"│abc     x │", "│        y │", "│          │"}},
        {"\x1b[31mred\x1b]0;t\x07\x00!", {"│?[31mred?]│", "│          │", "│          │"}},
        {"bad \xff\xfe!", {"│bad ��!   │", "│          │", "│          │"}},
    };
    for (const Case& c : cases) {
        Screen s(12, 9);
        s.app.steps = {ran("x", c.out)};
        EXPECT_EQ(s.pane_rows(), c.rows) << c.out;
    }
}

TEST(OutputPane, WrapsLongLinesWithAMark) {
    Screen s(12, 10);
    // 10 inner columns give pieces of 9, as the last column is kept for the mark: 20 letters make
    // 9, 9 and 2. Only a piece that goes on below has the mark. The empty line keeps a row of its
    // own.
    s.app.steps = {ran("x", std::string(20, 'a') + "\n\nb\n")};
    s.app.view.wrap = true;
    EXPECT_EQ(s.pane_rows(),
              (Rows{"│aaaaaaaaa↩│", "│aaaaaaaaa↩│", "│aa        │", "│          │"}));

    Screen wide(40, 10);  // pieces of 37
    wide.app.steps = {ran("x", std::string(60, 'a') + "\n\nb\n")};
    wide.app.view.wrap = true;
    // A wrapped pane counts rows, not lines: 60 letters make 37 and 23, then come the empty line
    // and "b", which gives 4.
    EXPECT_TRUE(wide.draw()[3].starts_with("┌ step 1/1 — stdout, 4 lines — wrap ─"));

    // With one inner column there is no room for a mark beside a letter, so the pieces are one
    // letter wide and have none.
    Screen narrow(3, 9);
    narrow.app.steps = {ran("x", "abc\n")};
    narrow.app.view.wrap = true;
    EXPECT_EQ(narrow.pane_rows(), (Rows{"│a│", "│b│", "│c│"}));

    // No inner column at all: the wrapped text has no width to be cut to, and the offset must
    // still come out as 0.
    Screen tiny(2, 7);
    tiny.app.steps = {ran("x", "abc\nd\n")};
    tiny.app.view.wrap = true;
    tiny.draw();
    EXPECT_EQ(tiny.app.view.v_scroll, 0);
}

TEST(OutputPane, ScrollingALongWrappedLineShowsWhatAFreshFrameShows) {
    std::string line;
    // Tabs are mixed in because their width depends on the column they start at, so a piece drawn
    // from a wrong starting point would not look the same.
    for (int i = 0; i < 300; ++i) line += "w" + std::to_string(i) + (i % 7 == 0 ? "\t" : " ");
    const std::string out = "first\n" + line + "\nlast\n";
    Screen scrolled(16, 10);
    scrolled.app.steps = {ran("x", out)};
    scrolled.app.view.wrap = true;
    // Small steps and long jumps, both ways, and one past the end. The first Screen keeps its
    // cache through them, while each fresh one starts without any, so a difference means that a
    // kept position led to a wrong row.
    for (std::uint16_t v : {0, 5, 40, 41, 39, 120, 3, 0xFFFF}) {
        scrolled.app.view.v_scroll = v;
        Screen fresh(16, 10);
        fresh.app.steps = {ran("x", out)};
        fresh.app.view.wrap = true;
        fresh.app.view.v_scroll = v;
        EXPECT_EQ(scrolled.draw(), fresh.draw()) << "v_scroll " << v;
    }
}

TEST(OutputPane, ClampsScrollsIntoTheText) {
    Screen s(12, 10);  // 4 inner rows, 10 inner columns
    std::string out;
    for (int i = 0; i < 10; ++i)
        out +=
            "line" + std::to_string(i) + "-" + std::string(static_cast<std::size_t>(i), 'x') + "\n";
    s.app.steps = {ran("x", out)};
    // Both offsets are far past the text, and drawing writes the clamped values back into the
    // view. Ten lines less 4 rows give 6; the last line feed does not open an eleventh line.
    s.app.view.v_scroll = 0xFFFF;
    s.app.view.h_scroll = 0xFFFF;
    Rows r = s.pane_rows();
    EXPECT_EQ(s.app.view.v_scroll, 6);
    EXPECT_EQ(s.app.view.h_scroll, 5);  // the longest line has 15 characters
    // The last row is "line9-" and nine "x" from column 5 on, which just fills the 10 cells.
    EXPECT_EQ(r[3], "│-xxxxxxxxx│");

    // A text shorter than the pane has its last page at the top, so the offset goes to 0 and not
    // below.
    Screen short_text(12, 10);
    short_text.app.steps = {ran("x", "one\n")};
    short_text.app.view.v_scroll = 3;
    short_text.draw();
    EXPECT_EQ(short_text.app.view.v_scroll, 0);
}

// A pane row: `text` between the borders, padded to `inner` cells.
std::string pane_row(const std::string& text, std::size_t inner) {
    std::size_t cells = 0;
    // Counts the bytes that do not continue a UTF-8 character, so the three bytes of the wrap mark
    // are one cell. That holds only for characters of one cell each, and the text must not be
    // wider than `inner`, or the unsigned difference wraps around.
    for (const char c : text) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return "│" + text + std::string(inner - cells, ' ') + "│";
}

// A rerun starts from an empty text and grows back: the offsets wait for
// the settled text, and the frame records the last page it could show.
TEST(OutputPane, KeepsTheOffsetsWhileARerunsTextGrows) {
    Screen s(12, 10);  // 4 inner rows, 10 inner columns
    std::string out;
    for (int i = 0; i < 10; ++i) out += "line" + std::to_string(i) + "-abcdefghij\n";
    s.app.steps = {ran("x", out)};
    // 6 is the last page of ten lines in 4 rows, and 3 lies within the 16 - 10 = 6 columns that
    // can be scrolled. Both offsets are therefore valid for the full text, and clamping would
    // change them only while less of it is there.
    s.app.view.v_scroll = 6;
    s.app.view.h_scroll = 3;

    Step& step = s.app.steps[0];
    store_streams(step, "", "");
    // The flag makes drawing leave the offsets alone. It is set before the first draw of the
    // emptied text, which would otherwise clamp them to 0.
    step.streaming = true;
    EXPECT_EQ(s.pane_rows()[0], "│(empty std│");
    // A line has 17 bytes with its line feed, so this is three whole lines. They fit into the 4
    // rows, so the last page starts at 0 although the vertical offset stays at 6.
    step.out.append(out.substr(0, 3 * 17));
    EXPECT_EQ(s.pane_rows()[0], "│e0-abcdefg│");  // the last page so far
    EXPECT_EQ(s.app.view.v_scroll, 6u);
    EXPECT_EQ(s.app.view.h_scroll, 3u);
    EXPECT_EQ(s.app.view.last_page_top, 0u);

    step.out.append(out.substr(3 * 17));
    step.streaming = false;
    EXPECT_EQ(s.pane_rows()[0], "│e6-abcdefg│");
    EXPECT_EQ(s.app.view.v_scroll, 6u);
    EXPECT_EQ(s.app.view.h_scroll, 3u);

    // Shorter once settled: narrowed into it.
    store_streams(step, "a\nb\n", "");
    // Two lines of one letter fit into the pane both ways, so both offsets go to 0.
    s.draw();
    EXPECT_EQ(s.app.view.v_scroll, 0u);
    EXPECT_EQ(s.app.view.h_scroll, 0u);
}

// j on the last page of a text still coming: the frame leaves the offset
// unclamped while it grows, so the key must not step past the page shown,
// or the pane moves one row down once the next row comes.
TEST(OutputPane, ScrollingDownOnAGrowingLastPageStaysThere) {
    Screen s(12, 10);  // 4 inner rows
    s.app.steps = {ran("x", "l0\nl1\nl2\nl3\nl4\nl5\n")};
    s.app.steps[0].streaming = true;
    // Six lines in 4 rows have their last page at 2, so the view is already at the end. The draw
    // that follows records this in last_page_top, which the keys below depend on.
    s.app.view.v_scroll = 2;
    EXPECT_EQ(s.pane_rows()[0], "│l2        │");
    EXPECT_EQ(s.app.view.last_page_top, 2u);
    // Two presses, since one step too far could be hidden by the single row that comes next:
    // without the limit the offset would be 4.
    for (const char32_t c : {U'j', U'j'}) {
        handle_key(s.app.session, s.app.view, s.app.steps, {KeyCode::Char, c, 0, KeyKind::Press});
    }
    s.app.steps[0].out.append("l6\n");
    // This draw must come before the next key: it records the new last page, 3, and so lets the
    // next press move one row down.
    EXPECT_EQ(s.pane_rows()[0], "│l2        │");
    handle_key(s.app.session, s.app.view, s.app.steps, {KeyCode::Char, U'j', 0, KeyKind::Press});
    EXPECT_EQ(s.pane_rows()[0], "│l3        │");
}

TEST(OutputPane, ShowsBytesAppendedWhileItIsShown) {
    Screen s(40, 9);  // 3 inner rows of 38 cells
    s.app.steps = {ran("x", "one\n")};
    s.app.steps[0].streaming = true;
    EXPECT_EQ(s.pane_rows(), (Rows{pane_row("one", 38), pane_row("", 38), pane_row("", 38)}));
    // Kept to show below that the index was extended and not built anew when bytes came in.
    const std::uint64_t identity = s.cache.index_identity;

    // The text ends inside a line. The unfinished "thr" already counts as the third line, and the
    // next bytes must join it and not open a fourth.
    s.app.steps[0].out.append("two\nthr");
    Rows all = s.draw();
    EXPECT_TRUE(all[3].starts_with("┌ step 1/1 — stdout, 3 lines — nowrap ─")) << all[3];
    EXPECT_EQ(Rows(all.begin() + 4, all.end() - 2),
              (Rows{pane_row("one", 38), pane_row("two", 38), pane_row("thr", 38)}));
    s.app.steps[0].out.append("ee and then some more, past the border\n");
    EXPECT_EQ(s.pane_rows()[2], pane_row("three and then some more, past the bor", 38));
    // The same index took the bytes in, and the summaries went on.
    EXPECT_EQ(s.cache.index_identity, identity);
    EXPECT_FALSE(s.cache.more_work);

    // Wrapping changes the row count while the text still grows: the long line makes two rows of
    // at most 37 cells, so there are 5 rows. The last page is the final 3, and it is shown
    // although the offset is far past it.
    s.app.view.wrap = true;
    s.app.view.v_scroll = 0xFFFF;
    s.app.steps[0].out.append("last");
    EXPECT_EQ(s.pane_rows(), (Rows{pane_row("three and then some more, past the bo↩", 38),
                                   pane_row("rder", 38), pane_row("last", 38)}));
}

// Some endings cannot be judged until more bytes come, and showing them early would make the row
// flicker. Two bytes of a three-byte character are held back, as is a carriage return that a line
// feed may follow. Once the run has ended they show as one replacement character and as "?". An
// "x" after the two bytes settles them at once, so that row is the same in both states.
TEST(OutputPane, ALineStillComingShowsOnlyWhatIsSettled) {
    const struct {
        std::string out;
        std::string streaming;  // the row while bytes still come
        std::string complete;   // the row once the run has ended
    } cases[] = {
        {"ab\xe2\x82", "│ab        │", "│ab�       │"},
        {"ab\r", "│ab        │", "│ab?       │"},
        {"ab\r\n", "│ab        │", "│ab        │"},
        {"ab\xe2\x82x", "│ab�x      │", "│ab�x      │"},
    };
    for (const auto& c : cases) {
        Screen s(12, 7);
        s.app.steps = {ran("x", c.out)};
        s.app.steps[0].streaming = true;
        EXPECT_EQ(s.pane_rows()[0], c.streaming) << testing::PrintToString(c.out);
        s.app.steps[0].streaming = false;
        EXPECT_EQ(s.pane_rows()[0], c.complete) << testing::PrintToString(c.out);
    }
}

// A text bigger than one frame sums up: 2 MiB of one-letter lines, then
// a line of 300 columns.
std::string frames_of_text() {
    std::string out;
    for (int i = 0; i < (1 << 20); ++i) out += "x\n";
    return out + std::string(300, 'w') + "\n";
}

TEST(OutputPane, KeepsTheHorizontalOffsetUntilEveryLineIsMeasured) {
    Screen s(22, 8);  // 20 inner columns
    s.app.steps = {ran("x", frames_of_text())};
    // Not scrolled sideways, nothing needs measuring.
    s.draw();
    EXPECT_FALSE(s.cache.more_work);
    // Past the longest line, which is the last one, so the right limit is known only when the
    // whole text has been measured. Clamping to the lines measured so far would throw the offset
    // back to 0, as they have one letter each.
    s.app.view.h_scroll = 500;
    s.draw();
    EXPECT_TRUE(s.cache.more_work);
    EXPECT_EQ(s.app.view.h_scroll, 500);
    int frames = 1;
    // The limit of 100 frames ends the loop if the work should not come to an end; the check below
    // then fails instead of the test hanging.
    for (; s.cache.more_work && frames < 100; ++frames) s.draw();
    EXPECT_GT(frames, 1);
    EXPECT_FALSE(s.cache.more_work);
    // 300 columns less the 20 shown.
    EXPECT_EQ(s.app.view.h_scroll, 280);
    // One more frame, to see that finished work does not start over.
    s.draw();
    EXPECT_FALSE(s.cache.more_work);
}

// G sets the offset past any end: frames that have counted only some of
// the rows show the last of those, and the end once all are counted.
TEST(OutputPane, KeepsTheVerticalOffsetUntilEveryRowIsCounted) {
    Screen s(22, 8);  // 20 inner columns (pieces of 19), 2 inner rows
    s.app.steps = {ran("x", frames_of_text())};
    s.app.view.wrap = true;
    // The largest offset, the value that asks for the end whatever the number of rows.
    s.app.view.v_scroll = std::numeric_limits<Offset>::max();
    s.draw();
    ASSERT_TRUE(s.cache.more_work);
    for (int frames = 0; s.cache.more_work && frames < 100; ++frames) s.draw();
    ASSERT_FALSE(s.cache.more_work);
    // 2^20 one-letter rows, then 300 columns in 16 rows.
    EXPECT_EQ(s.app.view.v_scroll, (1 << 20) + 16 - 2);
    // The final two pieces of the long line: 15 full pieces take 285 of the 300 letters, so the
    // last row has 15 letters, 5 blank cells and no mark.
    EXPECT_EQ(s.pane_rows(),
              (Rows{"│" + std::string(19, 'w') + "↩│", "│" + std::string(15, 'w') + "     │"}));
}

// A frame that shows a key stops early; the frames after it go on from
// there to the same end.
TEST(OutputPane, AFrameForAKeySumsUpLessAndLeavesTheRest) {
    Screen s(22, 8);
    s.app.steps = {ran("x", frames_of_text())};
    s.app.view.wrap = true;
    s.app.view.v_scroll = std::numeric_limits<Offset>::max();
    // The budget limits how much text a single frame may work through. It is set before the draw,
    // and set back below for the ordinary frames.
    s.cache.decode_budget = k_key_frame_decode_bytes;
    s.draw();
    ASSERT_TRUE(s.cache.more_work);
    const std::size_t rows_for_key = s.cache.wrap.rows;
    // Each line costs at least its two bytes and makes one row, so half the budget in rows is the
    // upper limit.
    EXPECT_LE(rows_for_key, k_key_frame_decode_bytes / 2);  // lines of two bytes
    s.cache.decode_budget = k_frame_decode_bytes;
    s.draw();
    // The count goes on in the same cache. The factor shows that an ordinary frame does much more
    // than one that answers a key.
    EXPECT_GT(s.cache.wrap.rows, 4 * rows_for_key);
    for (int frames = 0; s.cache.more_work && frames < 100; ++frames) s.draw();
    ASSERT_FALSE(s.cache.more_work);
    // The same end as in the test before this one: a short first frame must not change the result.
    EXPECT_EQ(s.app.view.v_scroll, (1 << 20) + 16 - 2);
}

// Wrapping turned on at the end of millions of empty lines: the frame comes
// after a bounded share of the count, and shows the last page counted so
// far under a title that counts those rows, with the offset left where the
// user put it; the frames after it finish the count, and only then is the
// offset clamped, to the real last page.
TEST(OutputPane, WrapOverManyEmptyLinesIsCountedOverTheFramesAfterIt) {
    const std::size_t lines = std::size_t{1} << 23;
    Screen s(60, 8);  // 2 inner rows
    s.app.steps = {ran("x", std::string(lines, '\n'))};
    s.app.view.v_scroll = std::numeric_limits<Offset>::max();
    // more_work is false before the first draw, so the loop condition lets that draw through in
    // its own right. This settles the view at the end of the text without wrapping.
    for (int frames = 0; frames < 100 && (frames == 0 || s.cache.more_work); ++frames) s.draw();
    ASSERT_FALSE(s.cache.more_work);
    ASSERT_EQ(s.app.view.v_scroll, lines - 2);

    s.app.view.wrap = true;
    const std::string first_title = s.draw()[3];
    ASSERT_TRUE(s.cache.more_work);
    const std::size_t counted = s.cache.wrap.rows;
    EXPECT_GT(counted, 0u);
    // An empty line has no text to decode, so each one is charged k_line_cost. Without that charge
    // the budget would not limit this frame, and it would go through all 2^23 lines.
    EXPECT_LE(counted, k_frame_decode_bytes / k_line_cost);
    // While the count goes on, the title reads one above the rows counted; when it is done, as
    // checked at the end of the test, it is exact.
    EXPECT_NE(first_title.find(std::to_string(counted + 1) + " lines — wrap"), std::string::npos)
        << first_title;
    // The rows counted so far are far fewer than this offset, so clamping now would lose the
    // user's place.
    EXPECT_EQ(s.app.view.v_scroll, lines - 2);
    EXPECT_EQ(s.pane_rows(),
              (Rows{"│" + std::string(58, ' ') + "│", "│" + std::string(58, ' ') + "│"}));

    int frames = 1;
    for (; s.cache.more_work && frames < 1000; ++frames) s.draw();
    EXPECT_FALSE(s.cache.more_work);
    // Shows that the work was really spread out, and not done by one long frame.
    EXPECT_GT(frames, 4);
    EXPECT_EQ(s.cache.wrap.rows, lines);
    EXPECT_NE(s.draw()[3].find(std::to_string(lines) + " lines — wrap"), std::string::npos);
    EXPECT_EQ(s.app.view.v_scroll, lines - 2);
}

TEST(OutputPane, AJumpWaitsForTheRowsBeforeTheMatch) {
    // Lines of 60 two-byte characters, two rows each at an inner width of
    // 31, and a match past what the first frame sums up.
    std::string out;
    std::string accents;
    for (int i = 0; i < 60; ++i) accents += "é";
    for (int i = 0; i < 20000; ++i) out += (i == 19000 ? "needle" : accents) + "\n";
    Screen s(33, 10);
    s.app.steps = {ran("x", out)};
    s.app.view.wrap = true;
    s.app.session.search.query = "needle";
    // The query has to be set first. recompute_matches starts the search for it and advance_search
    // goes through the text; the check below needs the match to be found by then.
    recompute_matches(s.app.session);
    advance_search(s.app.session, s.app.view, s.app.steps);
    ASSERT_EQ(lines_of(s.app.session.search.matches), (std::vector<std::size_t>{19000}));
    s.app.view.jump_pending = true;
    s.draw();
    // The row of the match is not known yet, so the jump stays pending and is carried over to the
    // next frames; dropping it here would leave the view at the top.
    EXPECT_TRUE(s.app.view.jump_pending);
    EXPECT_TRUE(s.cache.more_work);
    for (int frames = 0; s.cache.more_work && frames < 100; ++frames) s.draw();
    EXPECT_FALSE(s.app.view.jump_pending);
    // The jump leaves one row of context above the match, so the view starts at 38000 - 1 and the
    // match is the second row of the pane.
    EXPECT_EQ(s.app.view.v_scroll, 2 * 19000 - 1);
    EXPECT_EQ(s.pane_rows()[1], "│needle                         │");
}

TEST(OutputPane, JumpsToTheCurrentMatch) {
    Screen s(12, 8);
    std::string out;
    for (int i = 0; i < 20; ++i) out += "l" + std::to_string(i) + "\n";
    s.app.steps = {ran("x", out)};
    s.app.session.search.matches = {0, 5};
    s.app.session.search.query = "l";
    for (auto [current, scroll] : {std::pair{0u, 0}, std::pair{1u, 4}, std::pair{7u, 4}}) {
        s.app.session.search.current_match = current;
        s.app.view.jump_pending = true;
        s.draw();
        EXPECT_EQ(s.app.view.v_scroll, scroll) << current;
        EXPECT_FALSE(s.app.view.jump_pending);
    }
    // In Edit the pane shows the step's input, while the matches are lines of its output, so the
    // jump has to wait until the mode is left.
    s.app.session.mode = Mode::Edit;
    s.app.view.jump_pending = true;
    s.draw();
    EXPECT_TRUE(s.app.view.jump_pending);
}

TEST(OutputPane, HighlightsEveryOccurrenceAndShowsTheCount) {
    Screen s(60, 9);
    // Three occurrences on two lines, written in different cases. The list of matches holds lines,
    // so the title counts 2, but each occurrence is coloured, both of those on the last line
    // included.
    s.app.steps = {ran("x", "Error here\nno\nerror ERROR\n")};
    s.app.session.search.query = "ERROR";
    s.app.session.search.matches = {0, 2};
    Rows r = s.draw();
    EXPECT_TRUE(r[3].starts_with("┌ step 1/1 — stdout, 3 lines — nowrap  — /ERROR: 1/2─")) << r[3];
    const Rows st = styles(s.buf, k_legend);
    EXPECT_EQ(st[4].substr(0, 12), ".YYYYY......");
    EXPECT_EQ(st[6].substr(0, 13), ".YYYYY.YYYYY.");

    s.app.session.search.matches.clear();
    EXPECT_TRUE(
        s.draw()[3].starts_with("┌ step 1/1 — stdout, 3 lines — nowrap  — /ERROR: no match─"));
}

// While the search goes on, the count is what is found so far.
TEST(OutputPane, TitlesSayWhileTheSearchGoesOn) {
    Screen s(70, 9);
    s.app.steps = {ran("x", "Error here\nno\nerror ERROR\n")};
    s.app.session.search.query = "ERROR";
    // While the search goes on, an empty list must not read as "no match", since one may still
    // come. A list with entries has "…" after its count. The pane's title and the prompt's title
    // must say the same in each state.
    s.app.session.search.searching = true;
    EXPECT_TRUE(
        s.draw()[3].starts_with("┌ step 1/1 — stdout, 3 lines — nowrap  — /ERROR: searching…─"));
    s.app.session.search.matches = {0, 2};
    s.app.session.search.current_match = 1;
    EXPECT_TRUE(s.draw()[3].starts_with("┌ step 1/1 — stdout, 3 lines — nowrap  — /ERROR: 2/2…─"));
    s.app.session.mode = Mode::Search;
    EXPECT_TRUE(
        s.draw()[0].starts_with("┌ SEARCH ERROR — 2/2… — Enter to accept, ESC to cancel ─"));
    s.app.session.search.matches.clear();
    EXPECT_TRUE(
        s.draw()[0].starts_with("┌ SEARCH ERROR — searching… — Enter to accept, ESC to cancel ─"));
    // Only now does the empty list mean that there is no match.
    s.app.session.search.searching = false;
    EXPECT_TRUE(
        s.draw()[0].starts_with("┌ SEARCH ERROR — no match — Enter to accept, ESC to cancel ─"));
}

TEST(OutputPane, HighlightFollowsHorizontalScroll) {
    Screen s(8, 7);  // 6 inner columns
    s.app.steps = {ran("x", "0123456789abcdefXYZ\n")};
    s.app.session.search.query = "9ab";
    s.app.session.search.matches = {0};
    // The pane shows columns 8 to 13. The match covers 9 to 11, which are cells 2 to 4 once the
    // border is counted.
    s.app.view.h_scroll = 8;
    Rows r = s.draw();
    EXPECT_EQ(r[4], "│89abcd│");
    EXPECT_EQ(styles(s.buf, k_legend)[4], "..YYY...");
    // Now columns 4 to 9 are shown, and only the first letter of the match is in view, in the last
    // inner cell. A match cut by the border must still colour the part that shows.
    s.app.view.h_scroll = 4;
    s.draw();
    EXPECT_EQ(styles(s.buf, k_legend)[4], "......Y.");
}

TEST(OutputPane, TitleAndPlaceholders) {
    Screen s(70, 7);
    // The error text "1" goes into the title, beside the mark for a disabled step. An empty text
    // still counts as one line, the row that holds the placeholder.
    Step failed = ran("x", "", "1");
    failed.enabled = false;
    s.app.steps = {failed};
    Rows r = s.draw();
    EXPECT_TRUE(r[3].starts_with("┌ step 1/1 [ERROR: 1] [DISABLED] — stderr, 1 lines — nowrap ─"))
        << r[3];
    EXPECT_TRUE(r[4].starts_with("│(empty stderr)  "));

    s.app.steps = {ran("a", "in\n"), ran("b", "out\n")};
    s.app.session.selected = 1;
    // In Edit the pane shows what the step reads, which for the second step is the first one's
    // output. The query is left out of the title here, as it belongs to the output.
    s.app.session.mode = Mode::Edit;
    s.app.session.search.query = "in";
    r = s.draw();
    EXPECT_TRUE(r[3].starts_with("┌ step 2/2 — input, 1 lines — nowrap ─")) << r[3];
    EXPECT_TRUE(r[4].starts_with("│in "));
    // The first step has no step before it and nothing is piped in, so its input is empty.
    s.app.session.selected = 0;
    EXPECT_TRUE(s.draw()[4].starts_with("│(empty input)"));
}

// Data piped in: the title says where the input comes from and how much
// there is; while it comes, the first step's pane shows it; in Edit, the
// first step's input is it.
TEST(OutputPane, PipedInputIsShownAsTheFirstStepsInput) {
    Screen s(70, 8);
    s.app.steps = {new_step("grep a"), new_step("sort")};
    s.app.input.piped = true;
    // The input is still coming and the first step has not run, so its pane shows the 11 bytes
    // that are there and not an empty stdout.
    s.app.input.complete = false;
    s.app.input.bytes = "alpha\nbeta\n";
    Rows r = s.draw();
    EXPECT_TRUE(r[0].starts_with("┌ VURN v0.10.1 — pipeline — stdin, 11 bytes ─")) << r[0];
    EXPECT_TRUE(r[3].starts_with("┌ step 1/2 — input, 2 lines — nowrap ─")) << r[3];
    EXPECT_TRUE(r[4].starts_with("│alpha "));

    // The input has ended early, and the title gives the reason after the size. The first step now
    // has a result, so its pane goes back to stdout.
    s.app.input.complete = true;
    s.app.input.cut = "stopped by Ctrl+C";
    s.app.steps[0] = ran("grep a", "alpha\n");
    r = s.draw();
    EXPECT_TRUE(
        r[0].starts_with("┌ VURN v0.10.1 — pipeline — stdin, 11 bytes (stopped by Ctrl+C) ─"))
        << r[0];
    EXPECT_TRUE(r[3].starts_with("┌ step 1/2 — stdout, 1 lines")) << r[3];

    // In Edit the first step's input is the piped data, also after it has run.
    s.app.session.mode = Mode::Edit;
    r = s.draw();
    EXPECT_TRUE(r[3].starts_with("┌ step 1/2 — input, 2 lines")) << r[3];
    EXPECT_TRUE(r[5].starts_with("│beta ")) << r[5];
}

// "e" with U+0301 COMBINING ACUTE ACCENT: one "é" in one cell.
const std::string k_e_acute = "e\u0301";

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(OutputPane, RowsWithCombiningMarksFillTheInnerWidth) {
    const std::string full_row = "│" + repeated(k_e_acute, 38) + "│";
    // No query, one without a match and one that matches each cell. Highlighting cuts the row into
    // pieces, and a mark must not be parted from its letter there, so the row has to come out the
    // same for the three.
    for (const std::string& query : {std::string(), std::string("zz"), k_e_acute}) {
        for (std::uint16_t h_scroll : {0, 5, 22, 0xFFFF}) {
            Screen s(40, 7);  // inner width 38
            s.app.steps = {ran("x", repeated(k_e_acute, 60) + "\n")};
            s.app.session.search.query = query;
            s.app.view.h_scroll = h_scroll;
            EXPECT_EQ(s.pane_rows()[0], full_row)
                << "query '" << query << "' h_scroll " << h_scroll;
            // Columns are counted, not characters: 120 characters make 60 columns, so the offset
            // can reach 60 - 38 = 22.
            EXPECT_EQ(s.app.view.h_scroll, std::min<std::uint16_t>(h_scroll, 22))
                << "60 columns, 38 shown";
            const std::string expected_styles =
                "." + std::string(38, query == k_e_acute ? 'Y' : '.') + ".";
            EXPECT_EQ(styles(s.buf, k_legend)[4], expected_styles) << "query '" << query << "'";
        }
    }
}

TEST(OutputPane, ZeroWidthCharactersStayWithTheirColumnWhenScrolled) {
    // Columns 0..9 "0123456789", each digit carrying a zero-width space or a mark.
    std::string line;
    // Odd digits get the zero-width space and even ones the accent; the code of a digit is odd
    // when the digit is.
    for (char d = '0'; d <= '9'; ++d) line += std::string(1, d) + (d % 2 ? "\u200b" : "\u0301");
    for (const std::string query : {"", "5"}) {
        Screen s(6, 7);  // inner width 4
        s.app.steps = {ran("x", line + "\n")};
        s.app.session.search.query = query;
        s.app.view.h_scroll = 3;
        // The view starts at the digit 3, so the accent of the 2 must go with its column and not
        // turn up in front of the 3, while the 6 in the last column must keep its own accent.
        EXPECT_EQ(s.pane_rows()[0], "│3\u200b4\u03015\u200b6\u0301│") << "query '" << query << "'";
        EXPECT_EQ(styles(s.buf, k_legend)[4], query.empty() ? "......" : "...Y..");
    }
}

// A piece ends after 37 columns, which here are 74 characters. Cutting by characters would give
// half-filled rows, and could put an accent at the start of the next row, away from its letter.
TEST(OutputPane, WrapsRowsWithCombiningMarksByColumns) {
    for (const std::string& query : {std::string(), std::string("zz"), k_e_acute}) {
        Screen s(40, 9);  // pieces of 37 columns
        s.app.steps = {ran("x", repeated(k_e_acute, 60) + "\n")};
        s.app.view.wrap = true;
        s.app.session.search.query = query;
        const Rows r = s.draw();
        EXPECT_TRUE(r[3].starts_with("┌ step 1/1 — stdout, 2 lines — wrap ")) << r[3];
        EXPECT_EQ(r[4], "│" + repeated(k_e_acute, 37) + "↩│") << "query '" << query << "'";
        EXPECT_EQ(r[5], "│" + repeated(k_e_acute, 23) + std::string(15, ' ') + "│")
            << "query '" << query << "'";
        EXPECT_EQ(r[6], "│" + std::string(38, ' ') + "│");
    }
}

// The edit row of a 12-column frame (inner width 10): its symbols and styles.
struct EditRow {
    std::string symbols;
    std::string styles;
};

EditRow edit_row(const std::string& command, std::size_t cursor) {
    Screen s(12, 6);
    s.app.steps = {ran(command, "")};
    s.app.session.mode = Mode::Edit;
    set_text(s.app.session.editor, command);
    // Set after set_text, which puts the cursor at the end of the text and would undo this.
    s.app.session.editor.cursor = cursor;
    const Rows r = s.draw();
    return {r[1], styles(s.buf, k_legend)[1]};
}

TEST(DrawFrame, EditCursorOnAZeroWidthCharacterMarksTheCellItJoins) {
    const std::string command = "ae\u0301\u0327b";  // a, e with two marks, b
    const std::string shown = "│ae\u0301\u0327b       │";
    // The characters are a, e, two marks and b. Cursors 1 to 3 stand on the e or its marks and
    // colour the same cell, index 2 of the row. Cursor 5 is past the end and colours the blank
    // cell after the b. The symbols must not change as the cursor moves.
    const struct {
        std::size_t cursor;
        std::string styles;
    } cases[] = {
        {0, ".C.........."}, {1, "..C........."}, {2, "..C........."},
        {3, "..C........."}, {4, "...C........"}, {5, "....C......."},
    };
    for (const auto& c : cases) {
        const EditRow row = edit_row(command, c.cursor);
        EXPECT_EQ(row.symbols, shown) << "cursor " << c.cursor;
        EXPECT_EQ(row.styles, c.styles) << "cursor " << c.cursor;
    }
}

TEST(DrawFrame, EditCursorOnMarksWithNothingBeforeThemIsASpace) {
    const std::string command = "\u0301\u200bab";  // acute, zero width space, a, b
    // On either mark there is no letter to colour, so cursor_line puts a space before the marks
    // and the text moves one cell to the right.
    for (std::size_t cursor : {0u, 1u}) {
        const EditRow row = edit_row(command, cursor);
        EXPECT_EQ(row.symbols, "│ \u0301\u200bab       │") << "cursor " << cursor;
        EXPECT_EQ(row.styles, ".C..........") << "cursor " << cursor;
    }
    // With the cursor on the "a" no space is added. The two marks then have no cell to join and
    // are not drawn.
    const EditRow on_a = edit_row(command, 2);
    EXPECT_EQ(on_a.symbols, "│ab        │");
    EXPECT_EQ(on_a.styles, ".C..........");
}

// Each byte that is not UTF-8 takes one cell as U+FFFD, and the cursor
// stands on it as on any character; the byte itself never reaches a cell.
TEST(DrawFrame, EditLineShowsEachRawByteAsOneReplacementCell) {
    // The literal is split because "B" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    const std::string command =
        "A\xE9\x9B"
        "B";
    const std::string shown =
        "│A\uFFFD\uFFFD"
        "B      │";
    const struct {
        std::size_t cursor;
        std::string styles;
    } cases[] = {
        {0, ".C.........."},
        {1, "..C........."},
        {2, "...C........"},
        {4, ".....C......"},
    };
    for (const auto& c : cases) {
        const EditRow row = edit_row(command, c.cursor);
        EXPECT_EQ(row.symbols, shown) << "cursor " << c.cursor;
        EXPECT_EQ(row.styles, c.styles) << "cursor " << c.cursor;
    }
}

TEST(DrawFrame, EditViewNeverStartsInsideTheCursorCell) {
    // Walking left from the end makes the view follow the cursor back to
    // the start, through the "é" at 0..1.
    Screen s(12, 6);  // inner width 10
    const std::string command = k_e_acute + "0123456789abc";
    s.app.steps = {ran(command, "")};
    s.app.session.mode = Mode::Edit;
    set_text(s.app.session.editor, command);
    // One draw for each of the 16 cursor positions, starting at the end. View and cursor carry
    // over, so the view is pushed left by the cursor, as it would be by a user holding the key.
    for (std::size_t step = 0; step <= s.app.session.editor.chars.size(); ++step) {
        const std::size_t cursor = s.app.session.editor.cursor;
        s.draw();
        const std::string row = styles(s.buf, k_legend)[1];
        // With the cursor on the accent at 1, a view starting at 1 would cut off the "e". The
        // accent would have no cell to join, and the row would show no cursor.
        EXPECT_EQ(std::count(row.begin(), row.end(), 'C'), 1) << "cursor " << cursor << ": " << row;
        move_left(s.app.session.editor);
    }
    // At the start the view is back at 0, and the accent takes no cell, so "é" and nine more
    // characters fill the row.
    EXPECT_EQ(rows(s.buf)[1], "│e\u0301012345678│");
}

TEST(DrawFrame, TinyTerminalsDoNotCrash) {
    for (std::uint16_t w : {0, 1, 2, 3, 5}) {
        for (std::uint16_t h : {0, 1, 2, 4, 5}) {
            Screen s(w, h);
            s.app.steps = {ran("x", "hello\n"), ran("y", "")};
            // Switches wrapping from size to size, so that both ways of cutting the text meet tiny
            // widths.
            s.app.view.wrap = (w + h) % 2 == 0;
            s.draw();
            // The first step is selected and starts at column 0, so the bar has no reason to
            // scroll at these widths.
            EXPECT_EQ(s.app.view.step_bar_offset, 0);
        }
    }
}

// Screens too short or narrow for some block's inside: each such block is
// all border, and the step bar, the edit line and the pane's text go only
// where a block has an inner row and column.
TEST(DrawFrame, BlocksWithoutAnInsideKeepTheirBorders) {
    // Up to three rows, the top area takes the whole height. The fourth goes to the bottom row,
    // the fifth gives the pane an upper border and the sixth a lower one. A block needs three rows
    // and three columns to have one cell inside. At 3 by 3 that cell shows the "l" of the bar in
    // Nav, but in Edit the blank cell under the cursor after "ls".
    const struct {
        std::uint16_t width;
        std::uint16_t height;
        Rows nav;
        Rows edit;
    } cases[] = {
        {0, 2, {"", ""}, {"", ""}},
        {1, 1, {"┌"}, {"┌"}},
        {1, 2, {"┌", "└"}, {"┌", "└"}},
        {1, 3, {"┌", "│", "└"}, {"┌", "│", "└"}},
        {2, 2, {"┌┐", "└┘"}, {"┌┐", "└┘"}},
        {2, 4, {"┌┐", "││", "└┘", "[N"}, {"┌┐", "││", "└┘", "[E"}},
        {3, 1, {"┌ ┐"}, {"┌ ┐"}},
        {3, 2, {"┌ ┐", "└─┘"}, {"┌ ┐", "└─┘"}},
        {3, 3, {"┌ ┐", "│l│", "└─┘"}, {"┌ ┐", "│ │", "└─┘"}},
        {3, 4, {"┌ ┐", "│l│", "└─┘", "[NA"}, {"┌ ┐", "│ │", "└─┘", "[ED"}},
        {8, 1, {"┌ VURN ┐"}, {"┌ EDIT ┐"}},
        {8, 2, {"┌ VURN ┐", "└──────┘"}, {"┌ EDIT ┐", "└──────┘"}},
        {8, 3, {"┌ VURN ┐", "│ls    │", "└──────┘"}, {"┌ EDIT ┐", "│ls    │", "└──────┘"}},
        {8,
         5,
         {"┌ VURN ┐", "│ls    │", "└──────┘", "┌ step ┐", "[NAV] ←/"},
         {"┌ EDIT ┐", "│ls    │", "└──────┘", "┌ step ┐", "[EDIT] E"}},
        {8,
         6,
         {"┌ VURN ┐", "│ls    │", "└──────┘", "┌ step ┐", "└──────┘", "[NAV] ←/"},
         {"┌ EDIT ┐", "│ls    │", "└──────┘", "┌ step ┐", "└──────┘", "[EDIT] E"}},
    };
    for (const auto& c : cases) {
        for (const Mode mode : {Mode::Nav, Mode::Edit}) {
            Screen s(c.width, c.height);
            s.app.steps = {ran("ls", "hello\n")};
            s.app.session.mode = mode;
            set_text(s.app.session.editor, "ls");
            const bool edit = mode == Mode::Edit;
            EXPECT_EQ(s.draw(), edit ? c.edit : c.nav)
                << c.width << "x" << c.height << (edit ? " edit" : " nav");
            // Nav has no prompt and so no cursor to count.
            if (!edit) continue;
            const bool has_edit_row = c.width >= 3 && c.height >= 3;
            std::size_t cursor_cells = 0;
            for (const std::string& row : styles(s.buf, k_legend)) {
                cursor_cells += static_cast<std::size_t>(std::count(row.begin(), row.end(), 'C'));
            }
            // The cursor must not land on a border when the prompt has no inside to draw it in.
            EXPECT_EQ(cursor_cells, has_edit_row ? 1u : 0u) << c.width << "x" << c.height;
        }
    }
}

TEST(DrawFrame, NoSizeUpToFiveByFiveCrashesOrCoversABorder) {
    // Text that is hard to place in a few cells: an accent with no letter before it, a letter with
    // its accent, a tab, a zero-width space and a character two cells wide.
    const std::string marks = "\u0301" + k_e_acute + "\t\u200b\u4e2d\n" + "x\n";
    for (std::uint16_t w = 0; w <= 5; ++w) {
        for (std::uint16_t h = 0; h <= 5; ++h) {
            for (const Mode mode : {Mode::Nav, Mode::Edit, Mode::Save, Mode::Search}) {
                for (const bool wrap : {false, true}) {
                    Screen s(w, h);
                    s.app.steps = {ran("a" + k_e_acute, marks), ran("y", marks)};
                    s.app.session.selected = 1;
                    s.app.session.mode = mode;
                    s.app.view.wrap = wrap;
                    s.app.session.search.query = k_e_acute;
                    s.app.session.search.matches = {0};
                    // The jump, the match and the sideways offset are set at each size, so that
                    // their sums also run with widths and heights of 0.
                    s.app.view.jump_pending = true;
                    s.app.view.h_scroll = 3;
                    set_text(s.app.session.editor, "\u0301" + k_e_acute);
                    // Stands on the accent of the "e", a character that shares its cell with the
                    // one before.
                    s.app.session.editor.cursor = 2;
                    // The Search prompt draws from an editor of its own, while Edit and Save share
                    // the other one.
                    set_text(s.app.session.search_editor, "q");
                    const Rows r = s.draw();
                    ASSERT_EQ(r.size(), h);
                    // At two rows the top block is two borders with nothing between them, and
                    // prompt text drawn without a check of the height would land on the lower one.
                    // The edge is two corners with w - 2 dashes between them, so the loop starts
                    // at 2.
                    if (h == 2 && w >= 2) {
                        std::string bottom_edge = "└";
                        for (int x = 2; x < w; ++x) bottom_edge += "─";
                        EXPECT_EQ(r[1], bottom_edge + "┘")
                            << w << "x" << h << " mode " << static_cast<int>(mode);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vurn
