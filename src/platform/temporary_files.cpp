#include "platform/temporary_files.hpp"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vurn {

namespace {

// A slot is taken before its path is written and ready once the path is
// complete; a handler reads only ready slots.
struct Recorded {
    std::atomic<bool> taken{false};
    std::atomic<bool> ready{false};
    char path[PATH_MAX] = {};
};

// A save runs at a time, besides an export or two.
constexpr int k_slots = 8;
Recorded g_recorded[k_slots];

static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers read the slots");

}  // namespace

int record_temporary_file(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int slot = 0; slot < k_slots; ++slot) {
        Recorded& r = g_recorded[slot];
        bool free = false;
        if (!r.taken.compare_exchange_strong(free, true)) continue;
        std::memcpy(r.path, path.c_str(), path.size() + 1);
        r.ready.store(true, std::memory_order_release);
        return slot;
    }
    return -1;
}

void forget_temporary_file(int slot) {
    if (slot < 0 || slot >= k_slots) return;
    g_recorded[slot].ready.store(false);
    g_recorded[slot].taken.store(false);
}

void remove_temporary_files() {
    for (Recorded& r : g_recorded) {
        if (r.ready.load(std::memory_order_acquire)) ::unlink(r.path);
    }
}

}  // namespace vurn
