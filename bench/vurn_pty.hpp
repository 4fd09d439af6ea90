// The real program in a pseudo-terminal, watched as a user would watch it:
// the probes that measure vurn from outside start it through the pty driver
// and screen model of the end-to-end tests (tests/e2e/pty_session.hpp), in a
// terminal of the size the other benchmarks draw.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pty_session.hpp"

namespace vurn::bench {

inline constexpr int k_pty_rows = 50;
inline constexpr int k_pty_cols = 200;

// VURN started on PIPELINE, TERM=xterm-256color and LANG=C.UTF-8.
LaunchOptions vurn_in_pty(const std::string& vurn, const std::string& pipeline);

// The first row holding `text`, or -1.
int row_holding(const PtySession& session, std::string_view text);

// The bottom row says that a step runs.
bool shows_running_line(const PtySession& session);

// The line count of the pane title, when it shows.
std::optional<std::size_t> title_lines(const PtySession& session);

// The program has a child: the shell of a step that runs.
bool runs_a_step(const PtySession& session);

// Takes in what the program writes for `spell`, whatever it is.
void drain(PtySession& session, std::chrono::milliseconds spell);

// Quits with "q" as a user would; true when the program ended by itself
// within a few seconds (the session kills it otherwise).
bool quit(PtySession& session);

}  // namespace vurn::bench
