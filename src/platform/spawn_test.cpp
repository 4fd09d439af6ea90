#include "platform/spawn.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/test_processes.hpp"

namespace vurn {
namespace {

std::vector<std::string> shell_command(std::string script) { return {"sh", "-c", std::move(script)}; }

struct Captured {
    std::string out;
    std::string err;
    int error = 0;
};

// `sh -c script` through spawn_captured; for scripts that write little.
Captured run_script(std::string script, GroupSlot* group = nullptr) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {"", "", errno};
    const Spawned child = spawn_captured(shell_command(std::move(script)), out[1], err[1], group);
    close(out[1]);
    close(err[1]);
    Captured run{read_all(out[0]), read_all(err[0]), child.error};
    close(out[0]);
    close(err[0]);
    if (child.pid > 0) waitpid(child.pid, nullptr, 0);
    return run;
}

TEST(SpawnCaptured, ReadsNullAndWritesToTheGivenStreams) {
    const Captured run = run_script("cat; echo out; echo err >&2");
    EXPECT_EQ(run.error, 0);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
}

// Fields 5 and 6 of the stat file are the process group and the session.
TEST(SpawnCaptured, LeadsASessionOfItsOwn) {
    GroupSlot slot{0};
    const Captured run = run_script("echo $$; cut -d' ' -f5,6 /proc/$$/stat", &slot);
    const pid_t group = slot.load();
    EXPECT_EQ(run.out, std::to_string(group) + "\n" + std::to_string(group) + " " + std::to_string(group) + "\n")
        << run.err;
    EXPECT_NE(group, getpgrp());
}

// In a session without a terminal, a stop signal sent to the whole group
// finds an orphaned group and is discarded: the step goes on.
TEST(SpawnCaptured, AStepThatStopsItsGroupGoesOn) {
    const Captured run = run_script("kill -TSTP 0; echo after");
    EXPECT_EQ(run.out, "after\n") << run.err;
}

TEST(SpawnCaptured, ReportsAProgramThatCannotBeRun) {
    for (std::string missing : {"/nonexistent-dir-for-vurn/program", "nonexistent-program-for-vurn"}) {
        for (const bool captured : {true, false}) {
            const Spawned child = captured ? spawn_captured({missing}, 1, 2) : spawn_inherited({missing});
            EXPECT_EQ(child.pid, -1) << missing;
            EXPECT_EQ(child.error, ENOENT) << missing;
        }
    }
}

// In a forked child of the test, whose standard descriptors can be
// rearranged: what a script writes when the pipes it is given sit where its
// own standard descriptors go, or when descriptor 0 is closed.
struct LowDescriptorCase {
    const char* name;
    int out_at;  // -1: where pipe2 puts it
    int err_at;
    bool close_stdin;
};

std::string run_with_low_descriptors(const LowDescriptorCase& c) {
    return in_forked_child([&c](int) -> std::string {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return "no pipe";
        const auto place = [](int fd, int at) { return at < 0 ? fd : dup3(fd, at, O_CLOEXEC); };
        const int out_fd = place(out[1], c.out_at);
        const int err_fd = place(err[1], c.err_at);
        if (c.close_stdin) close(0);
        const Spawned child =
            spawn_captured(shell_command("read line && echo no-eof; echo out; echo err >&2"), out_fd, err_fd);
        for (int fd : {out[1], err[1], out_fd, err_fd}) close(fd);
        const std::string text = read_all(out[0]) + "|" + read_all(err[0]);
        if (child.pid > 0) waitpid(child.pid, nullptr, 0);
        return text;
    });
}

TEST(SpawnCaptured, HandlesStreamsGivenOnStandardDescriptors) {
    const LowDescriptorCase cases[] = {
        {"out on 0, err on 1", 0, 1, false},
        {"out on 2, err on 0", 2, 0, false},
        {"descriptor 0 closed", -1, -1, true},
    };
    for (const LowDescriptorCase& c : cases) EXPECT_EQ(run_with_low_descriptors(c), "out\n|err\n") << c.name;
}

unsigned long long status_mask(const std::string& status, const std::string& field) {
    const std::size_t at = status.find(field + ":\t");
    return at == std::string::npos ? ~0ull : std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
}

void on_usr1(int) {}

TEST(SpawnCaptured, GivesTheChildDefaultSignalsButPassesOnWhatOurParentIgnored) {
    struct sigaction ignore {}, catch_it {}, old_pipe {}, old_chld {}, old_usr1 {}, old_usr2 {};
    ignore.sa_handler = SIG_IGN;
    catch_it.sa_handler = on_usr1;
    sigaction(SIGPIPE, &ignore, &old_pipe);  // as we ignore it ourselves
    sigaction(SIGCHLD, &ignore, &old_chld);
    sigaction(SIGUSR2, &ignore, &old_usr2);  // as a parent of ours might
    sigaction(SIGUSR1, &catch_it, &old_usr1);
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &old_mask);

    const Captured run = run_script("exec cat /proc/self/status");

    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    struct sigaction usr1_after {};
    sigaction(SIGUSR1, nullptr, &usr1_after);
    EXPECT_EQ(usr1_after.sa_handler, on_usr1) << "the child's defaults must not become ours";
    sigaction(SIGPIPE, &old_pipe, nullptr);
    sigaction(SIGCHLD, &old_chld, nullptr);
    sigaction(SIGUSR2, &old_usr2, nullptr);
    sigaction(SIGUSR1, &old_usr1, nullptr);
    const auto bit = [](int sig) { return 1ull << (sig - 1); };
    const unsigned long long ignored = status_mask(run.out, "SigIgn");
    EXPECT_EQ(ignored & (bit(SIGPIPE) | bit(SIGCHLD) | bit(SIGUSR1)), 0u) << run.out;
    EXPECT_NE(ignored & bit(SIGUSR2), 0u) << run.out;
    EXPECT_EQ(status_mask(run.out, "SigBlk"), 0u) << run.out;
}

// In a child of the test that leads a session of its own with a new pseudo-
// terminal as its controlling terminal: field 7 of the stat file (the
// controlling terminal) of a program started plainly, then of one started
// captured, then whether the latter could open /dev/tty.
std::string terminal_seen_from_a_session_with_one() {
    return in_forked_child([](int report_fd) -> std::string {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        const bool has_terminal = setsid() >= 0 && master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 &&
                                  open(ptsname(master), O_RDWR) >= 0;
        if (!has_terminal) return "no terminal\n";
        const std::string script = "cut -d' ' -f7 /proc/self/stat";
        if (dup2(report_fd, 1) != 1) return "no stdout\n";
        const Spawned plain = spawn_inherited(shell_command(script));
        if (plain.pid > 0) waitpid(plain.pid, nullptr, 0);
        return run_script(script + "; (exec 3</dev/tty) 2>/dev/null && echo opened || echo refused").out;
    });
}

// A program that shares our terminal leads a process group of its own,
// which holds the terminal's foreground from its start: a Ctrl+C typed then
// reaches it alone.
TEST(SpawnInherited, TheChildLeadsTheTerminalsForegroundGroup) {
    const std::string seen = in_forked_child([](int report_fd) -> std::string {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        int terminal = -1;
        const bool has_terminal = setsid() >= 0 && master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 &&
                                  (terminal = open(ptsname(master), O_RDWR)) >= 0;
        if (!has_terminal) return "no terminal";
        // pid, process group, the terminal's foreground group
        const Spawned child = spawn_inherited(shell_command("echo $$ $(cut -d' ' -f5,8 /proc/self/stat)"),
                                              TerminalStreams{terminal, report_fd, 2});
        if (child.pid > 0) waitpid(child.pid, nullptr, 0);
        return " ours " + std::to_string(getpgrp());
    });
    if (seen == "no terminal") GTEST_SKIP() << "no pseudo-terminal to be had here";
    std::istringstream fields(seen);
    std::string pid, group, foreground, ours_word, ours;
    fields >> pid >> group >> foreground >> ours_word >> ours;
    EXPECT_EQ(group, pid) << seen;
    EXPECT_EQ(foreground, pid) << seen;
    EXPECT_NE(group, ours) << seen;
}

TEST(SpawnCaptured, LeavesTheControllingTerminalBehind) {
    const std::string seen = terminal_seen_from_a_session_with_one();
    if (seen == "no terminal\n") GTEST_SKIP() << "no pseudo-terminal to be had here";
    const std::size_t newline = seen.find('\n');
    ASSERT_NE(newline, std::string::npos) << seen;
    EXPECT_NE(seen.substr(0, newline), "0") << "the plain start should see the terminal: " << seen;
    EXPECT_EQ(seen.substr(newline + 1), "0\nrefused\n");
}

}  // namespace
}  // namespace vurn
