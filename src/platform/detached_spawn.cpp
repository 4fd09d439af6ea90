#include "platform/detached_spawn.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>

#include "platform/terminal_signals.hpp"

namespace vurn {

namespace {

// posix_spawn can leave the terminal behind only by starting a new session,
// and with scheduler autogroups on the kernel builds and later tears down a
// scheduling group for every session: several percent of the whole run of
// a short step. Giving up the terminal with TIOCNOTTY costs little.
//
// The child shares our memory until it execs (CLONE_VM | CLONE_VFORK, the
// way the C library's posix_spawn starts its children): it runs on a stack
// of its own, makes only plain system calls and writes nothing of ours but
// ChildArgs::error and errno. The address sanitizer is kept out of it, as its
// bookkeeping of that stack would outlive the child.
#define VURN_CHILD_CODE __attribute__((no_sanitize("address")))

struct ChildArgs {
    char* const* argv;
    int out_fd;
    int err_fd;
    sigset_t to_default;
    volatile int error = 0;  // set by the child when it cannot exec
};

constexpr std::size_t k_child_stack_size = std::size_t{256} << 10;
constexpr std::size_t k_guard_size = std::size_t{64} << 10;

// CLONE_VFORK suspends only the thread that spawns: one child on the stack
// at a time.
std::mutex g_child_stack_lock;

// Mapped on first use and kept, with a guard band below it, so that a child
// that ran out of stack faults instead of writing over other memory. Called
// with g_child_stack_lock held.
char* child_stack_top() {
    static char* top = nullptr;
    if (top) return top;
    void* p = ::mmap(nullptr, k_guard_size + k_child_stack_size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(p);
    ::mprotect(base, k_guard_size, PROT_NONE);
    top = base + k_guard_size + k_child_stack_size;
    return top;
}

// A handler of ours must not run in the child before it execs, and the
// signals we ignore ourselves must be back to normal for the step.
// Whatever else is ignored was ignored by our own parent.
VURN_CHILD_CODE void reset_signal_handlers(const sigset_t& to_default) {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) != 0) continue;  // the C library's own
        const bool passed_on = action.sa_handler == SIG_DFL ||
                               (action.sa_handler == SIG_IGN && !sigismember(&to_default, sig));
        if (passed_on) continue;
        action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(sig, &action, nullptr);
    }
}

// Gives up the controlling terminal, if there is one. Not being the leader
// of our session, only this process loses it (TIOCNOTTY). False when that
// failed.
VURN_CHILD_CODE bool drop_controlling_terminal() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty < 0) return errno == ENXIO;  // none to give up
    const bool dropped = ::ioctl(tty, TIOCNOTTY) == 0;
    ::close(tty);
    return dropped;
}

// Moves a descriptor clear of 0, 1 and 2 before those are replaced.
VURN_CHILD_CODE int clear_of_standard(int fd) { return fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

VURN_CHILD_CODE bool set_up_streams(int out_fd, int err_fd) {
    const int out = clear_of_standard(out_fd);
    const int err = clear_of_standard(err_fd);
    if (out < 0 || err < 0 || ::dup2(out, 1) != 1 || ::dup2(err, 2) != 2) return false;
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) return false;
    if (null == 0) return true;  // 0 was free
    const bool moved = ::dup2(null, 0) == 0;
    ::close(null);
    return moved;
}

VURN_CHILD_CODE int run_child(void* raw) {
    ChildArgs& args = *static_cast<ChildArgs*>(raw);
    reset_signal_handlers(args.to_default);
    // Should the terminal not let go, a session of its own leaves it behind.
    const bool grouped = drop_controlling_terminal() ? ::setpgid(0, 0) == 0 : ::setsid() >= 0;
    sigset_t none;
    sigemptyset(&none);
    if (grouped && set_up_streams(args.out_fd, args.err_fd) && ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0) {
        ::execvp(args.argv[0], args.argv);
    }
    args.error = errno;
    ::_exit(127);
}

}  // namespace

Spawned spawn_detached(char* const* argv, int out_fd, int err_fd, volatile sig_atomic_t* group_for_handlers) {
    // execvp may copy the argument vector onto the child's stack, to run a
    // script without "#!" through sh.
    std::size_t count = 0;
    while (argv[count]) ++count;
    if ((count + 2) * sizeof(char*) > k_child_stack_size / 2) return {-1, E2BIG};
    const std::lock_guard<std::mutex> one_child(g_child_stack_lock);
    char* const stack_top = child_stack_top();
    if (!stack_top) return {-1, ENOMEM};
    ChildArgs args{argv, out_fd, err_fd, signals_to_default_in_children()};
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    const int saved_errno = errno;  // the child shares it with us
    const pid_t pid = ::clone(run_child, stack_top, CLONE_VM | CLONE_VFORK | SIGCHLD, &args);
    const int clone_error = errno;
    errno = saved_errno;
    const bool started = pid > 0 && args.error == 0;
    if (started && group_for_handlers) *group_for_handlers = pid;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return {-1, clone_error};
    if (started) return {pid, 0};
    // It has exited already, without running anything.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return {-1, args.error};
}

}  // namespace vurn
