// Pinning a step through the real binary: the mark in the step bar, and a
// source with a side effect that runs once however often the steps after
// its pin are edited and toggled.
#include <gtest/gtest.h>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

constexpr int k_rows = 20;
constexpr int k_cols = 100;

class Pin : public Vurn {
  protected:
    // Waits until the row starts with `text`.
    void expect_row(int row, const std::string& text) {
        EXPECT_TRUE(eventually(*session_, [&] { return session_->row(row).starts_with(text); }))
            << "row " << row << ": " << text << "\n"
            << shown(*session_);
    }
};

TEST_F(Pin, ASourcePinnedRunsOnceWhileTheStepsAfterItChange) {
    // The source counts its runs in a file of the working directory.
    PtySession& s = launch(options_for(
        {"echo run >> runs.log; seq 20 | grep 1 | sort -n | head -n 3"}, k_rows, k_cols));
    expect_text("┌ step 1/4 — stdout, 20 lines");
    press("p", "step 1: pinned");
    EXPECT_TRUE(s.row(1).starts_with("│[pin] echo run >> runs.log; seq 20 | grep 1 | sort -n"))
        << shown(s);

    press("\x1b[C", "┌ step 2/4 — stdout, 11 lines");
    press("e", "┌ EDIT step 2 / 4");
    press("\x15grep 2\r", "┌ step 2/4 — stdout, 3 lines");
    EXPECT_TRUE(s.row(4).starts_with("│2 ")) << shown(s);
    EXPECT_TRUE(s.row(6).starts_with("│20 ")) << shown(s);

    press("\x1b[C", "┌ step 3/4 — stdout, 3 lines");
    press("e", "┌ EDIT step 3 / 4");
    session_->send("\x15sort -rn\r");
    expect_row(4, "│20 ");
    expect_row(6, "│2 ");
    session_->send("-");  // disabled: shows what step 2 makes
    expect_row(4, "│2 ");
    expect_row(6, "│20 ");

    press("\x1b[C", "┌ step 4/4 — stdout, 3 lines");
    press("e", "┌ EDIT step 4 / 4");
    press("\x15tail -n 1\r", "┌ step 4/4 — stdout, 1 lines");
    expect_text("│20 ");

    // Unpinning runs nothing either; the source ran for step 1 alone.
    press("\x1b[D\x1b[D\x1b[D", "┌ step 1/4 — stdout, 20 lines");
    press("p", "step 1: unpinned");
    EXPECT_TRUE(s.row(1).starts_with("│echo run >> runs.log;")) << shown(s);
    EXPECT_EQ(read("runs.log"), "run\n");

    // Without the pin, the next step computed runs the source again.
    press("\x1b[C", "┌ step 2/4");
    press("r", "┌ step 2/4 — stdout, 3 lines");
    EXPECT_TRUE(eventually(s, [&] { return read("runs.log") == "run\nrun\n"; }))
        << read("runs.log");
    quit();
}

}  // namespace
}  // namespace vurn
