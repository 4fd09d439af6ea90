/*
 * Spreads numbered tasks over the calling thread and the waiting workers. A run publishes a Job
 * from its own stack under the mutex and raises the generation, which wakes the workers in serve.
 * They and the caller then draw task numbers in work_on until none are left. The caller leaves
 * only when all tasks have finished and no worker still points at the Job.
 */
#include "platform/work_pool.hpp"

#include <algorithm>
#include <atomic>

#include "platform/signals_blocked.hpp"

namespace vurn {

// One run: tasks are taken by number, and the run ends once every task has
// finished and no thread holds the job any more.
struct WorkPool::Job {
    const std::function<void(std::size_t)>* task;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    // Under the pool's mutex:
    std::size_t finished = 0;
    std::size_t holders = 0;
    std::exception_ptr error;
};

WorkPool::WorkPool(std::size_t threads) {
    const std::size_t extra = std::max<std::size_t>(threads, 1) - 1;
    workers_.reserve(extra);
    // A new thread inherits its creator's signal mask, so the signals are blocked before the first
    // worker starts.
    const SignalsBlocked blocked(program_signals());
    for (std::size_t i = 0; i < extra; ++i) {
        workers_.emplace_back([this](const std::stop_token& stop) { serve(stop); });
    }
}

WorkPool::~WorkPool() {
    for (std::jthread& worker : workers_) worker.request_stop();
    work_ready_.notify_all();
    // The jthreads join as they are destroyed.
}

void WorkPool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    Job job;
    job.task = &task;
    job.count = count;
    if (count > 1 && !workers_.empty()) {
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            ++generation_;
        }
        work_ready_.notify_all();
    }
    work_on(job);
    std::unique_lock lock(mutex_);
    // The finished count alone is not enough: a worker may still be about to draw from next, in a
    // Job that dies with this call.
    job_done_.wait(lock, [&] { return job.finished == job.count && job.holders == 0; });
    job_ = nullptr;
    if (job.error) std::rethrow_exception(job.error);
}

void WorkPool::work_on(Job& job) {
    for (;;) {
        // Each number goes to one thread; with count 3, a thread that draws 3 or more leaves.
        const std::size_t i = job.next.fetch_add(1);
        if (i >= job.count) return;
        std::exception_ptr error;
        try {
            (*job.task)(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        if (error && !job.error) job.error = error;
        if (++job.finished == job.count) job_done_.notify_all();
    }
}

void WorkPool::serve(const std::stop_token& stop) {
    std::size_t seen = 0;
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            if (!work_ready_.wait(lock, stop, [&] { return generation_ != seen; })) return;
            seen = generation_;
            job = job_;
            // A worker that wakes after the run has ended finds null and waits for the next
            // generation.
            if (job == nullptr) continue;
            ++job->holders;
        }
        work_on(*job);
        std::lock_guard lock(mutex_);
        if (--job->holders == 0) job_done_.notify_all();
    }
}

std::size_t shared_pool_threads() {
    const std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, k_most_shared_threads);
}

WorkPool& shared_work_pool() {
    static WorkPool pool(shared_pool_threads());
    return pool;
}

}  // namespace vurn
