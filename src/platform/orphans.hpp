// What the runs' jobs leave behind. The program is a child subreaper, so a
// job that leaves its step's process group (setsid, a daemon's double fork)
// or whose shell has exited comes back to it as a child of its own once its
// parent is gone. Runs are one at a time, so such an orphan is the run's
// that was going when it came back: when no run is going any more, every
// orphan gets SIGTERM, SIGKILL after the grace a cancel gives, and is
// reaped. The program's own children (the runs' shells, recorded in
// running_groups) are never touched here, nor the children it already had
// when the first run started (adopt_orphans notes them): those are what it
// was started with, not a run's. Everything but
// kill_orphans_for_handlers belongs to the thread that starts the runs.
#pragma once

#include <chrono>
#include <optional>

namespace vurn {

// Makes the program a child subreaper (once), and notes the children it
// has already. Runs call it as they start.
void adopt_orphans();

// While a program that shares our terminal runs (the subshell), what it
// leaves behind is the user's and goes on as it would without us: the
// subreaper is off for as long as this lives.
class OrphansLeftAlone {
  public:
    OrphansLeftAlone();
    ~OrphansLeftAlone();
    OrphansLeftAlone(const OrphansLeftAlone&) = delete;
    OrphansLeftAlone& operator=(const OrphansLeftAlone&) = delete;

  private:
    bool was_on_;
};

// A run is going from its start until it is stopped or has ended. When
// the last one goes, the orphans are ended (end_orphans).
void note_run_going();
void note_run_gone(std::chrono::steady_clock::time_point now);
int runs_going();

// Every orphan there is now gets SIGTERM (its whole group when it leads
// one) and is ended from then on by tend_orphans.
void end_orphans(std::chrono::steady_clock::time_point now);
// Reaps orphans that have exited, kills those whose grace has passed, and
// ends the ones that came back from them (their grace is over: SIGKILL).
// Orphans that exit while a run goes are reaped too, so none stays a zombie.
void tend_orphans(std::chrono::steady_clock::time_point now);
// When tend_orphans must run again at the latest; none when no orphan is
// ending.
std::optional<std::chrono::steady_clock::time_point> orphans_deadline();
// On the way out: ends every orphan and waits, at most the grace, then
// SIGKILL, until each is reaped.
void finish_orphans();

// SIGKILL to every child, while the subreaper is on (the subshell and what
// it left are spared), but those we had before the first run. Safe in a
// signal handler.
void kill_orphans_for_handlers();

}  // namespace vurn
