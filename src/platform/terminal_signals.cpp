#include "platform/terminal_signals.hpp"

#include <errno.h>
#include <unistd.h>

#include <cstddef>

#include "platform/orphans.hpp"
#include "platform/running_groups.hpp"
#include "platform/temporary_files.hpp"

namespace vurn {

namespace {

// What the handlers need to give the terminal back and take it again.
struct RestoreState {
    volatile sig_atomic_t armed = 0;
    int fd = 0;
    termios user{};
    termios raw{};
};
RestoreState g_restore;
volatile sig_atomic_t g_repaint = 0;
volatile sig_atomic_t g_resized = 0;

// Dispositions found at start, and what ours replaced: a fault is passed on
// to a handler that was there before (a sanitizer's, which reports it).
struct sigaction g_inherited[NSIG];
struct sigaction g_replaced[NSIG];
bool g_recorded = false;

// Signals that end the program by default and come from outside.
constexpr int k_ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals that report a fault of the program itself; their default action
// (a core dump) is kept once the terminal is back.
constexpr int k_fault_signals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

constexpr std::size_t k_alt_stack_size = std::size_t{64} << 10;
alignas(16) char g_alt_stack[k_alt_stack_size];

void write_bytes(const char* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t written = ::write(g_restore.fd, bytes, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        n -= static_cast<std::size_t>(written);
    }
}

void give_terminal_back() {
    if (!g_restore.armed) return;
    g_restore.armed = 0;
    write_bytes(k_leave_screen_bytes, sizeof k_leave_screen_bytes - 1);
    ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.user);
}

void on_ending_signal(int sig) {
    kill_running_groups();
    kill_orphans_for_handlers();
    remove_temporary_files();
    give_terminal_back();
    ::_exit(128 + sig);
}

void on_fault(int sig, siginfo_t* info, void* context) {
    kill_running_groups();
    kill_orphans_for_handlers();
    remove_temporary_files();
    give_terminal_back();
    const struct sigaction& before = g_replaced[sig];
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    }
    // The default action: a fault comes back when the handler returns, a
    // raised signal is delivered then, as it is blocked until then.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void on_terminal_stop(int) {
    const int saved_errno = errno;
    const bool was_armed = g_restore.armed;
    give_terminal_back();
    // Stop for real: default action, unblocked, then wait here for SIGCONT.
    struct sigaction dfl {}, ours {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &dfl, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &ours, nullptr);
    if (was_armed) {
        ::tcsetattr(g_restore.fd, TCSANOW, &g_restore.raw);
        write_bytes(k_enter_screen_bytes, sizeof k_enter_screen_bytes - 1);
        g_restore.armed = 1;
        g_repaint = 1;
    }
    errno = saved_errno;
}

void on_resize(int) { g_resized = 1; }

bool inherited_ignored(int sig) { return g_recorded && g_inherited[sig].sa_handler == SIG_IGN; }

void install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    sa.sa_handler = handler;
    ::sigaction(sig, &sa, nullptr);
}

void install_fault_handler(int sig) {
    struct sigaction sa {};
    sigfillset(&sa.sa_mask);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    struct sigaction before {};
    ::sigaction(sig, &sa, &before);
    // Installing twice must not make our handler its own predecessor.
    if (before.sa_sigaction != on_fault) g_replaced[sig] = before;
}

// A fault from running out of stack needs a stack of its own to be handled.
void ensure_alt_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t ours{};
    ours.ss_sp = g_alt_stack;
    ours.ss_size = sizeof g_alt_stack;
    ::sigaltstack(&ours, nullptr);
}

}  // namespace

void record_inherited_signals() {
    if (g_recorded) return;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, nullptr, &g_inherited[sig]);
    g_recorded = true;
}

void install_signal_handlers() {
    record_inherited_signals();
    for (int sig : k_ending_signals) {
        if (!inherited_ignored(sig)) install(sig, on_ending_signal);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        if (!inherited_ignored(sig)) install(sig, on_ending_signal);
    }
    ensure_alt_stack();
    for (int sig : k_fault_signals) install_fault_handler(sig);
    if (!inherited_ignored(SIGTSTP)) install(SIGTSTP, on_terminal_stop);
    install(SIGWINCH, on_resize);
    install(SIGPIPE, SIG_IGN);
    install(SIGXFSZ, SIG_IGN);
}

void arm_terminal_restore(int fd, const termios& user, const termios& raw) {
    g_restore.fd = fd;
    g_restore.user = user;
    g_restore.raw = raw;
    g_restore.armed = 1;
}

void disarm_terminal_restore() { g_restore.armed = 0; }

void rearm_terminal_restore() { g_restore.armed = 1; }

InterruptsIgnored::InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &saved_int_);
    ::sigaction(SIGQUIT, &ignore, &saved_quit_);
}

InterruptsIgnored::~InterruptsIgnored() {
    ::sigaction(SIGINT, &saved_int_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
}

sigset_t signals_to_default_in_children() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGPIPE, SIGCHLD, SIGXFSZ}) sigaddset(&set, sig);
    for (int sig : {SIGINT, SIGQUIT}) {
        if (!inherited_ignored(sig)) sigaddset(&set, sig);
    }
    return set;
}

bool take_repaint_request() {
    if (!g_repaint) return false;
    g_repaint = 0;
    return true;
}

bool take_resize_notice() {
    if (!g_resized) return false;
    g_resized = 0;
    return true;
}

}  // namespace vurn
