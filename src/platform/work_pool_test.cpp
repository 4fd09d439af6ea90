#include "platform/work_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/test_signals.hpp"

namespace vurn {
namespace {

TEST(WorkPool, RunsEveryTaskOnceBeforeItReturns) {
    for (const std::size_t threads : {1, 2, 8}) {
        WorkPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (const std::size_t count : {0, 1, 3, 100, 2000}) {
            std::vector<int> runs(count, 0);
            pool.run(count, [&](std::size_t i) { ++runs[i]; });
            EXPECT_EQ(runs, std::vector<int>(count, 1))
                << threads << " threads, " << count << " tasks";
        }
    }
}

// Runs one after another reuse the workers; none of them may take a task
// of a run that has ended, or miss one of the next.
TEST(WorkPool, ManyRunsInARowEachSeeTheirOwnTasks) {
    WorkPool pool(4);
    std::vector<std::size_t> sums;
    for (std::size_t run = 0; run < 500; ++run) {
        std::atomic<std::size_t> sum{0};
        const std::size_t count = 1 + run % 7;
        pool.run(count, [&](std::size_t i) { sum += run * 10 + i; });
        sums.push_back(sum.load());
    }
    for (std::size_t run = 0; run < sums.size(); ++run) {
        const std::size_t count = 1 + run % 7;
        EXPECT_EQ(sums[run], run * 10 * count + count * (count - 1) / 2) << "run " << run;
    }
}

// Two tasks that wait for each other finish only if they run at the same
// time: the pool's threads work in parallel.
TEST(WorkPool, TasksRunAtTheSameTime) {
    WorkPool pool(2);
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    int saw_both = 0;
    pool.run(2, [&](std::size_t) {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        if (changed.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 2; }))
            ++saw_both;
    });
    EXPECT_EQ(saw_both, 2);
}

TEST(WorkPool, AnExceptionOfATaskComesBackOnceAllHaveFinished) {
    WorkPool pool(3);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.run(50,
                          [&](std::size_t i) {
                              if (i == 7) throw std::runtime_error("task 7");
                              ++finished;
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 49);
    // The pool goes on working.
    std::vector<int> runs(10, 0);
    pool.run(10, [&](std::size_t i) { ++runs[i]; });
    EXPECT_EQ(runs, std::vector<int>(10, 1));
}

// A signal sent to the program while this thread blocks it waits for this
// thread: no worker takes it meanwhile.
TEST(WorkPool, WorkersTakeNoSignalSentToTheProgram) {
    WorkPool pool(4);
    const pthread_t self = ::pthread_self();
    const SignalTaken taken = who_takes_a_signal([&] {
        pool.run(8, [&](std::size_t) {
            if (!::pthread_equal(::pthread_self(), self)) ::kill(::getpid(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    });
    EXPECT_FALSE(taken.while_blocked);
    EXPECT_TRUE(taken.by_this_thread);
}

TEST(WorkPool, TheSharedPoolHasOneThreadPerCoreWithinItsBound) {
    EXPECT_GE(shared_pool_threads(), 1u);
    EXPECT_LE(shared_pool_threads(), k_most_shared_threads);
    EXPECT_EQ(shared_work_pool().threads(), shared_pool_threads());
}

}  // namespace
}  // namespace vurn
