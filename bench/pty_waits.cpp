#include "pty_waits.hpp"

#include "proc_stats.hpp"
#include "vurn_pty.hpp"

namespace vurn::bench {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A program with work left draws a frame after each slice of it, or works
// on without drawing (a slice that changes nothing on screen), at least a
// few milliseconds per turn of its loop; an idle one draws nothing and wakes
// ten times a second for some microseconds. Where the main thread's time is
// not known to the nanosecond, the utime + stime of the process is, to the
// clock tick: its limit allows a tick or two and may take slow slices for
// idle.
constexpr milliseconds k_settle_spell{500};
constexpr double k_settled_scheduled_seconds = 0.002;
constexpr double k_settled_cpu_seconds = 0.02;

// The CPU used from `before` to `after`, within the limit of a settled
// program.
bool cpu_quiet(double scheduled_before, double scheduled_after, double cpu_before,
               double cpu_after) {
    if (scheduled_before >= 0 && scheduled_after >= 0)
        return scheduled_after - scheduled_before <= k_settled_scheduled_seconds;
    return cpu_before >= 0 && cpu_after >= 0 && cpu_after - cpu_before <= k_settled_cpu_seconds;
}

}  // namespace

bool shows_help_line(const PtySession& session) {
    return session.row(session.height() - 1).starts_with("[NAV]");
}

bool shows_result(const PtySession& session, std::size_t lines) {
    return shows_help_line(session) && !runs_a_step(session) && title_lines(session) == lines;
}

bool wait_settled(PtySession& session, milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    double scheduled = scheduled_seconds(session.pid());
    double cpu = cpu_seconds(session.pid());
    std::size_t written = session.output().size();
    while (Clock::now() < deadline && !session.exited()) {
        drain(session, k_settle_spell);
        const double scheduled_now = scheduled_seconds(session.pid());
        const double cpu_now = cpu_seconds(session.pid());
        const bool quiet = session.output().size() == written;
        if (quiet && cpu_quiet(scheduled, scheduled_now, cpu, cpu_now)) return true;
        scheduled = scheduled_now;
        cpu = cpu_now;
        written = session.output().size();
    }
    return false;
}

}  // namespace vurn::bench
