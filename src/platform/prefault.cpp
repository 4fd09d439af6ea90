#include "platform/prefault.hpp"

#include <sys/mman.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vurn {

namespace {

struct Range {
    char* from;
    std::size_t length;
};

// One worker for the whole program, started on first use.
class Prefaulter {
  public:
    void post(Range range) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (unsupported_) return;
            pending_.push_back(range);
            if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
        }
        wake_.notify_one();
    }

  private:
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
            if (refused) unsupported_ = true;
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Range> pending_;
    bool unsupported_ = false;
    std::jthread worker_;  // last: stopped and joined before the rest goes
};

Prefaulter& prefaulter() {
    static Prefaulter instance;
    return instance;
}

}  // namespace

void prefault_soon(char* from, std::size_t length) {
    if (length > 0) prefaulter().post({from, length});
}

}  // namespace vurn
