#include "platform/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/signals_blocked.hpp"

namespace vurn {

namespace {

struct Range {
    char* from;
    std::size_t length;
};

// Pieces a range is cut into, so that the workers share it.
constexpr std::size_t k_piece = std::size_t{4} << 20;

// A couple of workers for the whole program, started on first use: the
// kernel's work for fresh memory (finding and zeroing pages) is what they
// do, and two of them keep ahead of a reader that copies from a pipe. They
// take none of the signals sent to the program.
class Prefaulter {
  public:
    void post(Range range) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (unsupported_) return;
            for (std::size_t at = 0; at < range.length; at += k_piece) {
                pending_.push_back({range.from + at, std::min(k_piece, range.length - at)});
            }
            if (workers_.empty()) start_workers();
        }
        wake_.notify_all();
    }

  private:
    void start_workers() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned count = cores > 2 ? 2 : 1;
        const SignalsBlocked blocked(program_signals());
        for (unsigned i = 0; i < count; ++i) {
            workers_.emplace_back([this](std::stop_token stop) { work(stop); });
        }
    }

    void work(const std::stop_token& stop) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop.stop_requested()) {
            wake_.wait(lock, stop, [this] { return !pending_.empty(); });
            if (pending_.empty()) continue;
            const Range range = pending_.front();
            pending_.pop_front();
            lock.unlock();
            const bool refused = ::madvise(range.from, range.length, MADV_POPULATE_WRITE) != 0 && errno == EINVAL;
            lock.lock();
            if (refused) {
                unsupported_ = true;
                pending_.clear();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Range> pending_;
    bool unsupported_ = false;
    std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

Prefaulter& prefaulter() {
    static Prefaulter instance;
    return instance;
}

}  // namespace

void prefault_soon(char* from, std::size_t length) {
    if (length == 0) return;
    // The kernel takes whole pages only, and refuses a range that starts
    // inside one; populating a page that is already there changes nothing.
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(from) & ~(page - 1);
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(from) + length + page - 1) & ~(page - 1);
    prefaulter().post({reinterpret_cast<char*>(start), end - start});
}

}  // namespace vurn
