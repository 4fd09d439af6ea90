#include "platform/running_groups.hpp"

#include <signal.h>

namespace vurn {

namespace {

// Taken slots hold -1 until the group is known. The live run, the runs
// still ending behind it and a completion are the most there are at once.
constexpr int k_claimed = -1;
constexpr int k_slots = 64;
GroupSlot g_slots[k_slots];

static_assert(GroupSlot::is_always_lock_free, "signal handlers read the slots");

}  // namespace

GroupSlot* claim_group_slot() {
    for (GroupSlot& slot : g_slots) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, k_claimed)) return &slot;
    }
    return nullptr;
}

void release_group_slot(GroupSlot* slot) {
    if (slot) slot->store(0);
}

bool is_recorded_group(pid_t pid) {
    for (const GroupSlot& slot : g_slots) {
        if (pid > 0 && slot.load() == pid) return true;
    }
    return false;
}

void kill_running_groups() {
    for (const GroupSlot& slot : g_slots) {
        const pid_t group = slot.load();
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

}  // namespace vurn
