/*
 * Starts the program on a pipeline in a pseudo-terminal and reads its state from outside. The
 * screen probes look for fixed pieces of text in the session's rows and wait for nothing
 * themselves, while runs_a_step asks the kernel instead of the screen.
 */
#include "vurn_pty.hpp"

#include <sys/types.h>

#include <fstream>

namespace vurn::bench {

namespace {

using namespace std::chrono_literals;

// The end of the running line, which says what the step has written so far.
constexpr std::string_view k_running_end = " bytes — Ctrl+C to cancel";
// What follows the line count in the pane title.
constexpr std::string_view k_title_lines = " lines — ";

}  // namespace

LaunchOptions vurn_in_pty(const std::string& vurn, const std::string& pipeline) {
    LaunchOptions options;
    options.program = vurn;
    options.args = {pipeline};
    options.rows = k_pty_rows;
    options.cols = k_pty_cols;
    return options;
}

int row_holding(const PtySession& session, std::string_view text) {
    for (int r = 0; r < session.height(); ++r) {
        if (session.full_row(r).find(text) != std::string::npos) return r;
    }
    return -1;
}

bool shows_running_line(const PtySession& session) {
    return session.row(session.height() - 1).find(k_running_end) != std::string::npos;
}

std::optional<std::size_t> title_lines(const PtySession& session) {
    const int r = row_holding(session, k_title_lines);
    if (r < 0) return std::nullopt;
    const std::string row = session.full_row(r);
    const std::size_t end = row.find(k_title_lines);
    std::size_t start = end;
    while (start > 0 && row[start - 1] >= '0' && row[start - 1] <= '9') --start;
    // With no digit right before the separator there is no count, and stoull would throw on the
    // empty string. A row with "120 lines — " gives 120.
    if (start == end) return std::nullopt;
    return std::stoull(row.substr(start, end - start));
}

bool runs_a_step(const PtySession& session) {
    const std::string pid = std::to_string(session.pid());
    // Linux lists here the children of the main thread, whose id is the pid; an empty or unopened
    // file fails the read below and counts as no child.
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    pid_t child = 0;
    return static_cast<bool>(children >> child);
}

void drain(PtySession& session, std::chrono::milliseconds spell) {
    // A condition that never holds cannot end the wait early.
    session.wait_for([] { return false; }, spell);
}

bool quit(PtySession& session) {
    session.send("q");
    return session.wait_exit(5s).has_value();
}

}  // namespace vurn::bench
