// How the real binary cuts a pipeline into steps: a bar inside a command
// substitution stays in its step.
#include <gtest/gtest.h>

#include "vurn_fixture.hpp"

namespace vurn {
namespace {

class SplitSteps : public Vurn {};

TEST_F(SplitSteps, ABarInsideASubstitutionDoesNotMakeAStep) {
    const std::string pipeline = "echo $(printf 'a\\nb\\n' | wc -l) | tr 2 X";
    PtySession& s = launch(options_for({pipeline}, 20, 100));
    expect_text("┌ step 1/2 — stdout, 1 lines");
    expect_text("│2 ");
    EXPECT_TRUE(s.row(1).starts_with("│" + pipeline + " ")) << shown(s);
    press("\x1b[C", "│X ");
    EXPECT_TRUE(s.row(3).starts_with("┌ step 2/2 — stdout, 1 lines")) << shown(s);
    EXPECT_TRUE(s.row(4).starts_with("│X ")) << shown(s);
    quit();
}

}  // namespace
}  // namespace vurn
