#include "platform/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/signals_blocked.hpp"
#include "platform/terminal_signals.hpp"

extern char** environ;

namespace vurn {

namespace {

// The pointers borrow the strings' storage, so `argv` must stay alive and unchanged until the
// spawn returns. The closing null marks the end of the list for exec.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Handlers are reset by exec, but an ignored signal stays ignored: those we
// ignore ourselves must be default again (with SIGPIPE ignored, `yes | head`
// would spin on write errors; with SIGCHLD ignored, the shell could not wait
// for its commands).
struct SpawnAttr {
    posix_spawnattr_t attr;
    explicit SpawnAttr(short extra_flags = 0) {
        posix_spawnattr_init(&attr);
        const sigset_t to_default = signals_to_default_in_children();
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &to_default);
        // The child would otherwise inherit the block that spawn_captured holds during the spawn,
        // and SIGTERM could not end it.
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                           extra_flags));
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
};

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

int clear_of_standard(int fd) { return fd > 2 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

Spawned spawn_captured(const std::vector<std::string>& argv, int out_fd, int err_fd,
                       GroupSlot* group_for_handlers, int in_fd) {
    // With out_fd 2 and err_fd 1, placing output on 1 directly would overwrite the error stream
    // before it reached 2.
    const int out = clear_of_standard(out_fd);
    const int err = clear_of_standard(err_fd);
    const int in = in_fd < 0 ? -1 : clear_of_standard(in_fd);
    Spawned spawned;
    if (out < 0 || err < 0 || (in_fd >= 0 && in < 0)) {
        spawned.error = errno;
    } else {
        FileActions files;
        // dup2 leaves close-on-exec off on its target, so 1 stays open in the child while the copy
        // closes at exec.
        posix_spawn_file_actions_adddup2(&files.actions, out, 1);
        posix_spawn_file_actions_adddup2(&files.actions, err, 2);
        if (in >= 0) {
            posix_spawn_file_actions_adddup2(&files.actions, in, 0);
        } else {
            posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
        }
        const SpawnAttr attr(POSIX_SPAWN_SETSID);
        std::vector<char*> args = c_argv(argv);
        // A handler running between the spawn and the store would find no group to kill.
        const SignalsBlocked until_the_group_is_known(all_signals());
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, args[0], &files.actions, &attr.attr, args.data(), environ);
        if (rc == 0) {
            spawned.pid = pid;
            if (group_for_handlers) group_for_handlers->store(pid);
        } else {
            // posix_spawnp returns its error number, so errno is not consulted.
            spawned.error = rc;
        }
    }
    // Only copies made here are closed; the caller's descriptors stay open.
    for (const auto& [copy, original] : {std::pair{out, out_fd}, std::pair{err, err_fd}, std::pair{in, in_fd}}) {
        if (copy >= 0 && copy != original) ::close(copy);
    }
    return spawned;
}

Spawned spawn_inherited(const std::vector<std::string>& argv, const TerminalStreams& terminal) {
    FileActions files;
    // The child takes the foreground itself, after joining its new group and
    // before it can read: its signals are blocked until the exec, so the
    // SIGTTOU of a background tcsetpgrp cannot stop it.
    if (::tcgetpgrp(terminal.in) == ::getpgrp()) {
        posix_spawn_file_actions_addtcsetpgrp_np(&files.actions, terminal.in);
    }
    // Each stream from a copy clear of 0-2, so that placing one cannot
    // overwrite another still to be placed.
    const int in = clear_of_standard(terminal.in);
    const int out = clear_of_standard(terminal.out);
    const int err = clear_of_standard(terminal.err);
    const std::pair<int, int> copies[] = {
        {in, terminal.in}, {out, terminal.out}, {err, terminal.err}};
    const auto close_copies = [&copies] {
        for (const auto& [copy, original] : copies) {
            if (copy >= 0 && copy != original) ::close(copy);
        }
    };
    if (in < 0 || out < 0 || err < 0) {
        const int error = errno;
        close_copies();
        return {-1, error};
    }
    posix_spawn_file_actions_adddup2(&files.actions, in, 0);
    posix_spawn_file_actions_adddup2(&files.actions, out, 1);
    posix_spawn_file_actions_adddup2(&files.actions, err, 2);
    SpawnAttr attr(POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr.attr, 0);
    std::vector<char*> args = c_argv(argv);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &files.actions, &attr.attr, args.data(), environ);
    close_copies();
    if (rc != 0) return {-1, rc};
    return {pid, 0};
}

}  // namespace vurn
