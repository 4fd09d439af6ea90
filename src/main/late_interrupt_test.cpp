/*
 * Replays short histories of frames, run ends and Ctrl+C presses against the late-interrupt state,
 * and compares what each press was told. Times are plain milliseconds turned into steady time, so
 * no test waits or reads a clock. The order of events matters: a run's end counts only if its
 * running line was shown before, and a press uses up what the end left behind.
 */
#include "main/late_interrupt.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vurn {
namespace {

using std::chrono::milliseconds;

const SteadyTime t0{std::chrono::hours(1)};
SteadyTime at(int ms) { return t0 + milliseconds(ms); }

// What the loop sees, in order: frames with a run's running line, runs that
// end on their own, and Ctrl+C with no run going.
struct Event {
    enum Kind { LineShown, RunEnded, CtrlC } kind;
    int ms;       // when
    // The start time is a run's identity: a line and an end belong together only when these are
    // equal. Ctrl+C ignores it.
    int run = 0;  // which run: its start time, in ms
    std::size_t position = 0;
};

std::vector<std::optional<std::string>> replay(const std::vector<Event>& events) {
    // Fresh for each history, so no hold-back leaks from one case into the next.
    LateInterrupt late;
    std::vector<std::optional<std::string>> said;
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::LineShown:
                note_running_line(late, e.position, at(e.run));
                break;
            case Event::RunEnded:
                note_run_end(late, at(e.run), at(e.ms));
                break;
            case Event::CtrlC:
                // Adds an entry for a press that quits too, so the list has one answer for each
                // Ctrl+C, in order.
                said.push_back(hold_back_interrupt(late, at(e.ms)));
                break;
        }
    }
    return said;
}

TEST(LateInterrupt, HoldsBackOneCtrlCJustAfterARunWhoseLineWasShown) {
    const std::optional<std::string> quits;
    // The events give position 2, counted from zero.
    const std::string finished = "step 3 had already finished";
    const struct {
        const char* name;
        std::vector<Event> events;
        std::vector<std::optional<std::string>> said;
    } cases[] = {
        {"just after, then again",
         {{Event::LineShown, 300, 0, 2},
          {Event::RunEnded, 900, 0},
          {Event::CtrlC, 1400},
          {Event::CtrlC, 1500}},
         {finished, quits}},
        {"a second after the end, still held",
         {{Event::LineShown, 300, 0, 2}, {Event::RunEnded, 900, 0}, {Event::CtrlC, 1900}},
         {finished}},
        {"later than a second",
         {{Event::LineShown, 300, 0, 2}, {Event::RunEnded, 900, 0}, {Event::CtrlC, 1901}},
         {quits}},
        {"a run whose line never showed",
         {{Event::RunEnded, 150, 0}, {Event::CtrlC, 200}},
         {quits}},
        {"the line shown was another run's",
         {{Event::LineShown, 300, 0, 2}, {Event::RunEnded, 900, 50}, {Event::CtrlC, 1000}},
         {quits}},
        {"a later run's line on screen since",
         {{Event::LineShown, 300, 0, 2},
          {Event::RunEnded, 900, 0},
          {Event::LineShown, 1200, 900, 3},
          {Event::CtrlC, 1300}},
         {quits}},
        {"the same run's line drawn again before its end",
         {{Event::LineShown, 300, 0, 2},
          {Event::LineShown, 400, 0, 2},
          {Event::RunEnded, 900, 0},
          {Event::CtrlC, 1000}},
         {finished}},
        {"the next run, quick, never showed its line",
         {{Event::LineShown, 300, 0, 2},
          {Event::RunEnded, 900, 0},
          {Event::RunEnded, 950, 900},
          {Event::CtrlC, 1000}},
         {finished}},
    };
    // The window includes its end: a run over at 900 ms holds a press at 1900 ms but not one at
    // 1901 ms. In the last case the first end has already cleared the shown line, so the quick
    // run's end changes nothing and the earlier hold-back stands.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replay(c.events), c.said);
    }
}

}  // namespace
}  // namespace vurn
