// Threads of the program's own (worker pools, page prefaulting) take none
// of the signals sent to the program as a whole: those go to the threads
// that wait for them, so that a resize or a stop wakes the loop's poll and
// an ending signal stops the thread that draws.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace vurn {

// Blocks, for as long as it lives, the signals sent to the program as a
// whole, so that threads started meanwhile inherit the block and leave them
// to the threads that wait for them. The faults a thread causes itself
// still reach their handlers.
class ProgramSignalsBlocked {
  public:
    ProgramSignalsBlocked() {
        sigset_t blocked;
        sigfillset(&blocked);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
            sigdelset(&blocked, fault);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before_);
    }
    ~ProgramSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    ProgramSignalsBlocked(const ProgramSignalsBlocked&) = delete;
    ProgramSignalsBlocked& operator=(const ProgramSignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

}  // namespace vurn
