// Waits on the real program in a pty for states that its screen alone does
// not announce: the run has ended and its result is on screen, and the
// program has finished the work a frame left (an index or a summary built
// a slice per frame), which shows only as its CPU going quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#include "pty_session.hpp"

namespace vurn::bench {

// The bottom row is the help line of the resting mode, where the running
// line shows while a step runs.
bool shows_help_line(const PtySession& session);

// No step runs, the help line is back and the pane title counts `lines`.
bool shows_result(const PtySession& session, std::size_t lines);

// Takes in the program's output until `cond` holds, looking again every
// few milliseconds even when nothing is written: a condition read from
// /proc (no step runs) may come true after the last frame. False when it
// did not hold within `timeout`.
inline bool wait_until(PtySession& session, const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout) {
    return session.wait_until(cond, timeout, std::chrono::milliseconds(5));
}

// Takes in the program's output until it has written nothing and used
// almost no CPU for a spell (its frames have no work left); false when that did not happen
// within `timeout` or the program ended.
bool wait_settled(PtySession& session, std::chrono::milliseconds timeout);

}  // namespace vurn::bench
