// For tests: whether the program's own threads leave a signal sent to the
// program as a whole to the thread that waits for it.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vurn {

struct SignalTaken {
    bool while_blocked = false;  // some other thread took it meanwhile
    bool by_this_thread = false;  // once unblocked, this thread took it
};

inline std::atomic<bool> g_test_signal_taken{false};
inline std::atomic<pthread_t> g_test_signal_taken_by{};

// Blocks SIGUSR1 in this thread, runs `send` (which sends SIGUSR1 to the
// program, from any thread), gives another thread time to take it, then
// unblocks it here.
inline SignalTaken who_takes_a_signal(const std::function<void()>& send) {
    using namespace std::chrono_literals;
    struct sigaction noted {}, before{};
    noted.sa_handler = [](int) {
        g_test_signal_taken_by = ::pthread_self();
        g_test_signal_taken = true;
    };
    g_test_signal_taken = false;
    ::sigaction(SIGUSR1, &noted, &before);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    send();
    const auto deadline = std::chrono::steady_clock::now() + 200ms;
    while (!g_test_signal_taken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    SignalTaken taken;
    taken.while_blocked = g_test_signal_taken;
    ::pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    taken.by_this_thread =
        g_test_signal_taken && ::pthread_equal(g_test_signal_taken_by.load(), ::pthread_self());
    ::sigaction(SIGUSR1, &before, nullptr);
    return taken;
}

}  // namespace vurn
