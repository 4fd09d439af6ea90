#include "platform/orphans.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/running_groups.hpp"

namespace vurn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often ending orphans are looked at: one that dies of its SIGTERM is
// reaped within this, not only when its grace is over.
constexpr milliseconds k_look_every{10};

struct EndingOrphan {
    pid_t pid;
    bool killed = false;
};

struct OrphanState {
    bool subreaper = false;
    int going = 0;
    std::vector<EndingOrphan> ending;
    Clock::time_point kill_at{};  // the end of the grace of the last ending
};
OrphanState g_orphans;
// Read by the signal handlers.
volatile sig_atomic_t g_subreaper_on = 0;

void set_subreaper(bool on) {
    if (::prctl(PR_SET_CHILD_SUBREAPER, on ? 1 : 0) == 0) {
        g_orphans.subreaper = on;
        g_subreaper_on = on;
    }
}

// Calls found(pid) for every pid listed in one /proc/self/task/<tid>/children
// file (`path`, relative to /proc/self/task). Only system calls on buffers of
// its own, so that a signal handler can use it.
template <typename Found>
void read_children(int tasks, const char* path, Found& found) {
    const int list = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
    if (list < 0) return;
    char text[4096];
    pid_t pid = 0;
    ssize_t got = 0;
    while ((got = ::read(list, text, sizeof text)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                pid = pid * 10 + (text[i] - '0');
            } else {
                if (pid > 0) found(pid);
                pid = 0;
            }
        }
    }
    if (pid > 0) found(pid);
    ::close(list);
}

// `n` in decimal, built by hand like the path below.
void decimal(pid_t n, char (&out)[24]) {
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && count < sizeof digits);
    std::size_t used = 0;
    while (count > 0) out[used++] = digits[--count];
    out[used] = '\0';
}

// "<tid>/children" into `path`, built by hand: no library call that might
// allocate.
void children_path(const char* tid, char (&path)[64]) {
    std::size_t used = 0;
    for (const char* c = tid; *c && used < 24; ++c) path[used++] = *c;
    for (const char* c = "/children"; *c; ++c) path[used++] = *c;
    path[used] = '\0';
}

// Whose children a look takes in. Orphans come back to the first live
// thread of the program, its main thread, which also starts every run; the
// other threads start nothing. Only a look that must not miss anything (the
// signal handlers, the children the program was started with) reads them all.
enum class Threads { Main, All };

// Calls found(pid) for every child of the threads asked for, as listed in
// /proc/self/task/*/children. Safe in a signal handler.
template <typename Found>
void for_each_child(Found found, Threads threads = Threads::Main) {
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    char path[64];
    if (threads == Threads::Main) {
        // The main thread's id is the program's.
        char tid[24];
        decimal(::getpid(), tid);
        children_path(tid, path);
        read_children(tasks, path, found);
        ::close(tasks);
        return;
    }
    alignas(8) char entries[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, tasks, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            const char* record = entries + at;
            std::uint16_t length = 0;
            __builtin_memcpy(&length, record + 16, sizeof length);
            const char* name = record + 19;
            at += length;
            if (name[0] < '0' || name[0] > '9') continue;
            children_path(name, path);
            read_children(tasks, path, found);
        }
    }
    ::close(tasks);
}

// The children we had before the first run: what the program was started
// with (a process substitution it writes to, a job of the shell that exec'd
// it). They are not orphans of any run and are never signalled; one that has
// exited is reaped like any orphan (no one else waits for it) and leaves the
// list. A fixed array, so that the signal handlers can read it; 0 is a free
// place. Past its size, the rest would pass for orphans.
constexpr std::size_t k_children_before_max = 64;
std::atomic<pid_t> g_children_before[k_children_before_max];
bool g_children_before_noted = false;

bool was_child_before(pid_t pid) {
    for (const std::atomic<pid_t>& child : g_children_before) {
        if (child.load(std::memory_order_relaxed) == pid) return true;
    }
    return false;
}

void note_children_before() {
    std::size_t used = 0;
    for_each_child(
        [&used](pid_t pid) {
            if (used < k_children_before_max) g_children_before[used++].store(pid);
        },
        Threads::All);
}

// A child we had before is no longer one (reaped, here or by whoever
// started it in this process): its pid may come back as a run's orphan.
void forget_child_before(pid_t pid) {
    for (std::atomic<pid_t>& child : g_children_before) {
        pid_t was = pid;
        child.compare_exchange_strong(was, 0);
    }
}

void forget_children_before_gone(const std::vector<pid_t>& children) {
    for (std::atomic<pid_t>& child : g_children_before) {
        const pid_t pid = child.load(std::memory_order_relaxed);
        if (pid != 0 && std::find(children.begin(), children.end(), pid) == children.end())
            child.store(0);
    }
}

bool is_ending(pid_t pid) {
    return std::any_of(g_orphans.ending.begin(), g_orphans.ending.end(),
                       [pid](const EndingOrphan& o) { return o.pid == pid; });
}

// The orphan and the rest of its process group (what a daemon started in
// its own session, or the jobs its step's shell left). The group is looked
// up now: while the orphan is not reaped, its group cannot be another's.
// Ours is never signalled. Safe in a signal handler.
void signal_orphan(pid_t pid, int sig) {
    const pid_t group = ::getpgid(pid);
    if (group > 0 && group != ::getpgrp()) ::kill(-group, sig);
    ::kill(pid, sig);
}

// Takes every orphan not ending yet into the ending ones: SIGTERM while the
// grace lasts, SIGKILL after it.
void take_new_orphans(Clock::time_point now) {
    std::vector<pid_t> found;
    for_each_child([&found](pid_t pid) { found.push_back(pid); });
    forget_children_before_gone(found);
    for (const pid_t pid : found) {
        if (is_recorded_group(pid) || is_ending(pid) || was_child_before(pid)) continue;
        const bool grace_over = now >= g_orphans.kill_at;
        signal_orphan(pid, grace_over ? SIGKILL : SIGTERM);
        g_orphans.ending.push_back({pid, grace_over});
    }
}

// Orphans that exited while a run goes are reaped at once, each of them:
// a run's shell that has exited but waits for its pipes is left to its run,
// and does not keep the others zombies. Most calls find no child exited.
void reap_exited_orphans() {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid <= 0) return;
    std::vector<pid_t> found;
    for_each_child([&found](pid_t pid) { found.push_back(pid); });
    for (const pid_t pid : found) {
        if (is_recorded_group(pid) || ::waitpid(pid, nullptr, WNOHANG) != pid) continue;
        // An ending orphan that is reaped here leaves the list below.
        std::erase_if(g_orphans.ending, [pid](const EndingOrphan& o) { return o.pid == pid; });
        forget_child_before(pid);
    }
}

}  // namespace

void adopt_orphans() {
    if (!std::exchange(g_children_before_noted, true)) note_children_before();
    if (!g_orphans.subreaper) set_subreaper(true);
}

OrphansLeftAlone::OrphansLeftAlone() : was_on_(g_orphans.subreaper) {
    if (was_on_) set_subreaper(false);
}

OrphansLeftAlone::~OrphansLeftAlone() {
    if (was_on_) set_subreaper(true);
}

void note_run_going() { ++g_orphans.going; }

void note_run_gone(Clock::time_point now) {
    if (g_orphans.going > 0) --g_orphans.going;
    if (g_orphans.going == 0) end_orphans(now);
}

int runs_going() { return g_orphans.going; }

void end_orphans(Clock::time_point now) {
    if (!g_orphans.subreaper) return;
    g_orphans.kill_at = now + k_kill_grace;
    take_new_orphans(now);
}

void tend_orphans(Clock::time_point now) {
    if (!g_orphans.subreaper) return;
    // Taken before the reaping: an ending orphan reaped there may have left
    // children of its own, back with us now.
    const std::size_t before = g_orphans.ending.size();
    reap_exited_orphans();
    if (before == 0) return;
    std::erase_if(g_orphans.ending,
                  [](const EndingOrphan& o) { return ::waitpid(o.pid, nullptr, WNOHANG) != 0; });
    const bool grace_over = now >= g_orphans.kill_at;
    if (grace_over) {
        for (EndingOrphan& orphan : g_orphans.ending) {
            if (!orphan.killed) signal_orphan(orphan.pid, SIGKILL);
            orphan.killed = true;
        }
    }
    // What an ended orphan started has come back by the time it is reaped.
    // While a run goes, what comes back may be that run's own: it is ended
    // with the run (note_run_gone), not now.
    if (g_orphans.going == 0 && (grace_over || g_orphans.ending.size() != before))
        take_new_orphans(now);
}

std::optional<Clock::time_point> orphans_deadline() {
    if (g_orphans.ending.empty()) return std::nullopt;
    const Clock::time_point soon = Clock::now() + k_look_every;
    return std::min(soon, std::max(g_orphans.kill_at, Clock::now()));
}

void finish_orphans() {
    end_orphans(Clock::now());
    for (;;) {
        tend_orphans(Clock::now());
        const std::optional<Clock::time_point> due = orphans_deadline();
        if (!due) return;
        const auto left = std::chrono::duration_cast<milliseconds>(*due - Clock::now()).count();
        ::poll(nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, k_look_every.count())));
    }
}

void kill_orphans_for_handlers() {
    if (!g_subreaper_on) return;
    for_each_child(
        [](pid_t pid) {
            if (!was_child_before(pid)) signal_orphan(pid, SIGKILL);
        },
        Threads::All);
}

}  // namespace vurn
