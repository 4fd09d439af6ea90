// The process groups of the captured runs in progress, kept where a signal
// handler can reach them: a program that is ending stops them first, or
// they would outlive it (a step's shell leads a session of its own, so
// nothing else ends it).
#pragma once

#include <sys/types.h>

#include <atomic>

namespace vurn {

// One run's entry: 0 while free or before its group exists.
using GroupSlot = std::atomic<pid_t>;

// A free slot, or nullptr when every one is taken (the run then goes
// unrecorded). Any thread may claim and release.
GroupSlot* claim_group_slot();
void release_group_slot(GroupSlot* slot);

// Whether `pid` leads a recorded group: it is the shell of a run, a child
// whose exit its run waits for.
bool is_recorded_group(pid_t pid);

// Sends SIGKILL to every recorded group. Safe in a signal handler.
void kill_running_groups();

}  // namespace vurn
