// Streams at the scale vurn is built for, through the real binary: ten
// million lines (scrolled to the end, searched for their last line) and a
// step that writes until the output limit stops it.
#include <gtest/gtest.h>

#include <string>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

constexpr int k_rows = 24;
constexpr int k_cols = 80;
// The pane's last row of text, above its bottom border and the help line.
constexpr int k_last_pane_row = k_rows - 3;
// Capturing and indexing this much takes a while in the sanitizer build.
constexpr std::chrono::milliseconds k_capture_timeout = 120s;

constexpr std::chrono::milliseconds k_typed_search_timeout = 240s;

constexpr const char* k_ten_million_title = "┌ step 1/1 — stdout, 10000000 lines — nowrap ";

class Scale : public Vurn {
  protected:
    PtySession& start(const std::string& pipeline) {
        return launch(options_for({pipeline}, k_rows, k_cols));
    }
    // The pane row that shows `line` (the text of a whole line), or -1.
    int pane_row_of(const std::string& line) const {
        const std::string cell_text = "│" + line + " ";
        for (int r = 4; r <= k_last_pane_row; ++r) {
            if (session_->row(r).starts_with(cell_text)) return r;
        }
        return -1;
    }
};

TEST_F(Scale, GShowsTheLastPageOfTenMillionLines) {
    PtySession& s = start("seq 10000000");
    expect_text(k_ten_million_title, k_capture_timeout);
    s.send("G");
    EXPECT_TRUE(s.wait_for([&] { return pane_row_of("10000000") == k_last_pane_row; }, k_timeout))
        << shown(s);
    EXPECT_EQ(pane_row_of("9999999"), k_last_pane_row - 1) << shown(s);
    EXPECT_EQ(pane_row_of("9999983"), 4) << "the first row of the last page\n" << shown(s);
    quit();
}

TEST_F(Scale, ASearchFindsTheOnlyMatchOnTheLastOfTenMillionLines) {
    PtySession& s = start("seq 10000000");
    expect_text(k_ten_million_title, k_capture_timeout);
    s.send("/");
    expect_text("┌ SEARCH — type to search, Enter to accept, ESC to cancel ");
    // Each key searches all ten million lines again: in the sanitizer build
    // that takes several seconds a key.
    s.send("10000000");
    expect_text("┌ SEARCH 10000000 — 1/1 — Enter to accept, ESC to cancel ",
                k_typed_search_timeout);
    s.send("\r");
    expect_text("1 match(es) for 10000000");
    EXPECT_TRUE(s.row(3).starts_with(std::string(k_ten_million_title) + " — /10000000: 1/1─"))
        << shown(s);
    const int row = pane_row_of("10000000");
    ASSERT_GE(row, 4) << "the match is not in view\n" << shown(s);
    for (int col = 1; col <= 8; ++col) {
        const CellInfo c = s.cell(row, col);
        EXPECT_EQ(c.bg, 3) << "col " << col << "\n" << shown(s);
        EXPECT_EQ(c.fg, 0) << "col " << col;
        EXPECT_TRUE(c.bold) << "col " << col;
    }
    EXPECT_EQ(s.cell(row, 9).bg, -1) << "past the match";
    EXPECT_EQ(s.cell(row - 1, 1).bg, -1) << "9999999 holds no match";
    quit();
}

// The most a step's output may cost in memory: its bytes and a tenth more,
// and some room for the program itself.
long long memory_bound(long long captured) {
    long long bound = captured + captured / 10 + 32'000'000;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory (an eighth of the memory it watches)
    // and the freed blocks it holds back count in the figure too, though
    // the program does not use them.
    bound += captured / 8 + 64'000'000;
#endif
    return bound;
}

TEST_F(Scale, AStepThatWritesToTheOutputLimitLeavesVurnUsable) {
    PtySession& s = start("yes ''");
    expect_text("┌ step 1/1 [ERROR: output limit of 512 MiB reached] — stderr, 1 lines",
                k_capture_timeout);
    s.send("o");
    expect_text("step 1: viewing stdout");
    expect_text("┌ step 1/1 [ERROR: output limit of 512 MiB reached] — stdout, 536870912 lines");
    s.send("u");
    expect_text("output wrapping: ON");
    const long long limit = 512LL << 20;
    const long long peak = peak_rss_bytes(s.pid());
    EXPECT_GT(peak, limit) << "the captured bytes are resident";
    EXPECT_LE(peak, memory_bound(limit));
    quit();
}

}  // namespace
}  // namespace vurn
