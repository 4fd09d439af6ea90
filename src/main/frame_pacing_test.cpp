#include "main/frame_pacing.hpp"

#include <gtest/gtest.h>

namespace vurn {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacing::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1h;

FramePacing drawn_at(Clock::time_point when) {
    FramePacing pacing;
    frame_drawn(pacing, when);
    return pacing;
}

TEST(FramePacing, NothingChangedMeansNoFrame) {
    const FramePacing pacing = drawn_at(t0);
    EXPECT_FALSE(frame_due(pacing, std::nullopt, t0 + 1h));
}

TEST(FramePacing, AKeyIsShownAtOnce) {
    FramePacing pacing = drawn_at(t0);
    want_frame(pacing, true);
    EXPECT_TRUE(frame_due(pacing, std::nullopt, t0 + 1ms));
}

// At most about 30 frames a second while bytes arrive; a key meanwhile
// still shows at once.
TEST(FramePacing, StreamingBytesArePaced) {
    FramePacing pacing = drawn_at(t0);
    want_frame(pacing, false);
    EXPECT_FALSE(frame_due(pacing, std::nullopt, t0 + 32ms));
    EXPECT_TRUE(frame_due(pacing, std::nullopt, t0 + 33ms));
    want_frame(pacing, true);
    EXPECT_TRUE(frame_due(pacing, std::nullopt, t0 + 1ms));
}

// A run that ends within a moment is shown with its result rather than
// first empty; a slower one is shown running after that moment.
TEST(FramePacing, AJustStartedRunIsGivenAMoment) {
    FramePacing pacing = drawn_at(t0);
    want_frame(pacing, true);
    const auto started = t0 + 5ms;
    EXPECT_FALSE(frame_due(pacing, started, t0 + 10ms));
    EXPECT_TRUE(frame_due(pacing, started, started + FramePacing::k_quick_run));
    EXPECT_TRUE(frame_due(pacing, std::nullopt, t0 + 10ms));  // it ended
}

TEST(FramePacing, TheRunningLineMovesEvery100Ms) {
    const FramePacing pacing = drawn_at(t0);
    EXPECT_EQ(next_clock_frame(pacing), t0 + 100ms);
}

}  // namespace
}  // namespace vurn
