// Signals blocked in the calling thread for a while. Threads of the
// program's own (worker pools, page prefaulting, placing a saved file) are
// started under a block of the signals sent to the program as a whole:
// those go to the threads that wait for them, so that a resize or a stop
// wakes the loop's poll and an ending signal stops the thread that draws.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace vurn {

// Blocks `signals` for as long as it lives; threads started meanwhile
// inherit the block.
class SignalsBlocked {
  public:
    explicit SignalsBlocked(const sigset_t& signals) { ::pthread_sigmask(SIG_BLOCK, &signals, &before_); }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

inline sigset_t all_signals() {
    sigset_t all;
    sigfillset(&all);
    return all;
}

// Every signal but the faults a thread causes itself, which still reach
// their handlers.
inline sigset_t program_signals() {
    sigset_t signals = all_signals();
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&signals, fault);
    return signals;
}

}  // namespace vurn
