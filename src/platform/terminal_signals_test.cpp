#include "platform/terminal_signals.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/captured_run.hpp"
#include "platform/process.hpp"
#include "platform/test_processes.hpp"

namespace vurn {
namespace {

struct Ending {
    int wait_status = 0;
    std::string written;  // what the handler wrote to the "terminal"
};

// In a forked child: handlers installed, the restore armed on a pipe that
// stands for the terminal, then `act`. What the child wrote there and how it
// ended come back.
Ending in_child_with_handlers(void (*act)()) {
    int terminal[2];
    if (pipe(terminal) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(terminal[0]);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        install_signal_handlers();
        arm_terminal_restore(terminal[1], termios{}, termios{});
        act();
        _exit(0);
    }
    close(terminal[1]);
    Ending ending;
    char buf[256];
    for (ssize_t n; (n = read(terminal[0], buf, sizeof buf)) > 0;) ending.written.append(buf, static_cast<std::size_t>(n));
    close(terminal[0]);
    waitpid(pid, &ending.wait_status, 0);
    return ending;
}

TEST(TerminalSignals, AnEndingSignalGivesTheTerminalBackAndExitsWith128PlusIt) {
    const struct {
        int signal;
        void (*send)();
    } cases[] = {
        {SIGINT, [] { raise(SIGINT); }},
        {SIGUSR1, [] { raise(SIGUSR1); }},
        {SIGALRM, [] { alarm(1), pause(); }},
        {SIGTERM, [] { kill(getpid(), SIGTERM); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const Ending ending = in_child_with_handlers(c.send);
        ASSERT_TRUE(WIFEXITED(ending.wait_status));
        EXPECT_EQ(WEXITSTATUS(ending.wait_status), 128 + c.signal);
        EXPECT_EQ(ending.written, k_leave_screen_bytes);
    }
}

// Orphans that came back while a run goes are still there when an ending
// signal arrives: the handler ends them with the runs.
std::string g_marker;

TEST(TerminalSignals, AnEndingSignalEndsTheOrphansOfTheRuns) {
    g_marker = unique_marker(1);
    const Ending ending = in_child_with_handlers([] {
        // Nothing the runs start may hold the stand-in terminal open.
        for (int fd = 3; fd < 64; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        CapturedRun live({"sh", "-c", "exec sleep 600"});
        run_captured(
            {"sh", "-c",
             "setsid sleep " + g_marker + " >/dev/null 2>&1 & " + until_running(g_marker)});
        if (processes_with_argument(g_marker).empty()) _exit(3);
        kill(getpid(), SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(ending.wait_status));
    EXPECT_EQ(WEXITSTATUS(ending.wait_status), 128 + SIGTERM);
    EXPECT_TRUE(soon([] { return processes_with_argument(g_marker).empty(); }))
        << "an orphan outlived us";
}

// A fault keeps its default action (and a core dump where one is made), once
// the terminal is back.
TEST(TerminalSignals, AFaultGivesTheTerminalBackAndStillEndsByItsSignal) {
    const Ending ending = in_child_with_handlers([] { abort(); });
    ASSERT_TRUE(WIFSIGNALED(ending.wait_status));
    EXPECT_EQ(WTERMSIG(ending.wait_status), SIGABRT);
    EXPECT_EQ(ending.written, k_leave_screen_bytes);
}

TEST(TerminalSignals, PipeAndFileSizeSignalsAreIgnored) {
    const Ending ending = in_child_with_handlers([] {
        raise(SIGPIPE);
        raise(SIGXFSZ);
    });
    ASSERT_TRUE(WIFEXITED(ending.wait_status));
    EXPECT_EQ(WEXITSTATUS(ending.wait_status), 0);
    EXPECT_EQ(ending.written, "");
}

TEST(TerminalSignals, InterruptsAreIgnoredWhileAChildOwnsTheTerminal) {
    const Ending ending = in_child_with_handlers([] {
        {
            const InterruptsIgnored while_a_child_runs;
            raise(SIGINT);
            raise(SIGQUIT);
        }
        raise(SIGINT);  // ours again
    });
    ASSERT_TRUE(WIFEXITED(ending.wait_status));
    EXPECT_EQ(WEXITSTATUS(ending.wait_status), 128 + SIGINT);
}

TEST(TerminalSignals, ChildrenGetTheSignalsWeIgnoreAtTheirDefault) {
    const sigset_t set = signals_to_default_in_children();
    for (int sig : {SIGPIPE, SIGCHLD, SIGXFSZ, SIGINT, SIGQUIT}) {
        EXPECT_TRUE(sigismember(&set, sig)) << sig;
    }
    EXPECT_FALSE(sigismember(&set, SIGHUP));
}

}  // namespace
}  // namespace vurn
