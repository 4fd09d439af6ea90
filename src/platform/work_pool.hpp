// A small pool of worker threads, started once, for work that splits into
// independent tasks (a search over the parts of a big stream). The thread
// that hands out the tasks takes part and waits until all are done, so the
// data the tasks read stays as it is for as long as they read it: nothing
// runs in the background between two calls. The workers take none of the
// signals sent to the program: those go to the threads that wait for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vurn {

class WorkPool {
  public:
    // `threads` take part in each run, the calling one among them; at least
    // one.
    explicit WorkPool(std::size_t threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    std::size_t threads() const { return workers_.size() + 1; }

    // Calls task(i) once for every i in [0, count), spread over the threads,
    // and returns when every call has returned. An exception from a task is
    // thrown again here, once all have finished.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

  private:
    struct Job;
    void serve(const std::stop_token& stop);
    void work_on(Job& job);

    std::mutex mutex_;
    std::condition_variable_any work_ready_;
    std::condition_variable job_done_;
    Job* job_ = nullptr;  // the run in progress, handed out under mutex_
    std::size_t generation_ = 0;
    std::vector<std::jthread> workers_;
};

// Threads for a pool shared by the whole program: one per core, at most
// k_most_shared_threads (beyond that the memory bus is the limit).
inline constexpr std::size_t k_most_shared_threads = 16;
std::size_t shared_pool_threads();
// The shared pool, started on first use and kept until the program ends.
WorkPool& shared_work_pool();

}  // namespace vurn
